/*
 * Copies the user tables of an Access database into a MySQL database, then recreates the enforced
 * relationships between them. run reads the relationships first, because copy_table hands them to
 * mdb2mysql_indexes when it creates each target table. Each table is then created and filled by
 * load_rows inside one transaction. load_rows tries LOAD DATA LOCAL INFILE first; once the server
 * refuses it, local_infile_ is cleared, so that table and every later one go as batched INSERTs. A
 * failing table is dropped again and listed in the summary while the run goes on, and
 * add_foreign_keys then creates only the keys whose two tables are both in copied_.
 */
#include "mdb2mysql/mdb2mysql_copy.hpp"

#include "mdb2mysql/mdb2mysql_indexes.hpp"
#include "sql/sql_bulk_load.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_insert.hpp"
#include "sql/sql_transaction.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace {

// Rows between two progress reports.
constexpr std::uint32_t progress_every = 4096;

// The rows of an Access table in file order, each handed out once; the table's record count is
// what the file promises, so an end before it (or a record that cannot be read) is a failure.
class access_rows final : public sql_row_source {
public:
    // total is the record count the file reports, and done_ counts the records handed out.
    access_rows(udb_recordset& rows, std::uint32_t total, converter_host& host, bool silent)
        : rows_(rows), total_(total), host_(host), silent_(silent) {}

    const udb_record* next_row() override {
        // The first call reads the current record without moving, and every later call moves
        // first, so each record is handed out once.
        if (started_) rows_.move_next();
        started_ = true;
        if (rows_.is_eof()) {
            // Reaching the end before total records is an error, while records beyond total are
            // passed on without a check.
            if (done_ < total_)
                throw tk_exception("the file ends after " + std::to_string(done_) + " of the table's " +
                                   std::to_string(total_) + " records");
            return nullptr;
        }
        const udb_record* record = rows_.get_record();
        if (!record) throw tk_exception("record " + std::to_string(done_ + 1) + " cannot be read from the file");
        // Progress is reported at records 4096, 8192 and so on, and not at all when silent.
        if (++done_ % progress_every == 0 && !silent_) host_.table_progress(done_);
        return record;
    }

    std::uint64_t done() const noexcept { return done_; }

private:
    udb_recordset& rows_;
    std::uint32_t total_;
    converter_host& host_;
    bool silent_;
    bool started_ = false;
    std::uint64_t done_ = 0;
};

// The server builds the indexes of a bulk load at commit: a value that repeats in a unique
// index fails it there, with a text that does not say so.
void commit(sql_transaction& transaction) {
    // Only this server error code gets the added hint; every other failure is rethrown unchanged.
    constexpr int er_error_during_commit = 1180;
    try {
        transaction.commit();
    } catch (const sql_exception& e) {
        if (e.code != er_error_during_commit) throw;
        throw sql_exception(std::string(e.what()) + " (a value repeated in a unique index fails the commit this way)",
                            e.code);
    }
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    // The comparison ignores case, so a key naming Orders matches a copied table ORDERS.
    for (const std::string& n : names)
        if (tk_equal_nocase(n, name)) return true;
    return false;
}

std::string key_title(const udb_foreign_key& key) {
    return "Relationship " + key.name + " (" + key.table + " -> " + key.referenced_table + ")";
}

}  // namespace

mdb2mysql_copy::mdb2mysql_copy(udb_database& source, sql_database& target, converter_host& host, bool replace,
                               bool silent)
    : source_(source), target_(target), host_(host), replace_(replace), silent_(silent) {}

bool mdb2mysql_copy::is_user_table(const std::string& name) {
    // Names that begin with MSys in any case, or with ~, are not user tables: msysObjects and ~TMP
    // are left out, while Orders and an empty name are kept.
    if (name.size() >= 4 && tk_equal_nocase(name.substr(0, 4), "MSys")) return false;
    return name.empty() || name[0] != '~';
}

void mdb2mysql_copy::say(const std::string& line) {
    // Always logged, but printed only when not silent; failure lines elsewhere are printed either
    // way.
    tk_log_text(3, line);
    if (!silent_) host_.print_line(line);
}

mdb2mysql_summary mdb2mysql_copy::run() {
    mdb2mysql_summary summary;
    try {
        // Relationships are read before any table, since copy_table passes them to the index
        // mapping.
        keys_ = source_.foreign_keys();
    } catch (const tk_exception& e) {
        const std::string line = std::string("The relationships cannot be read: ") + e.what();
        tk_log_text(3, line);
        host_.print_line(line);
        // On failure the assignment does not happen, and (all) marks every key as failed; the
        // tables are still copied.
        summary.failed_keys.push_back("(all)");
    }
    for (const std::string& name : source_.tables()) {
        if (!is_user_table(name)) continue;
        ++summary.tables;
        // Only a tk_exception from one table is caught here, so the remaining tables are still
        // tried.
        try {
            copy_table(name, summary);
        } catch (const tk_exception& e) {
            summary.failed.push_back(name);
            const std::string line = "Table " + name + " not copied: " + e.what();
            tk_log_text(3, line);
            host_.print_line(line);
        }
    }
    add_foreign_keys(summary);
    return summary;
}

void mdb2mysql_copy::copy_table(const std::string& name, mdb2mysql_summary& summary) {
    std::unique_ptr<udb_recordset> rows = source_.get_table(name, udb_mode_read_only);
    // A null recordset marks a linked table, which is counted as skipped rather than failed.
    if (!rows) {
        ++summary.skipped;
        say("Table " + name + " skipped: it is linked to another file");
        return;
    }
    if (target_.is_table_exist(name)) {
        // Without replace_, an existing table fails only this table.
        if (!replace_)
            throw tk_exception("the table exists already in database " + target_.name() + " (--replace replaces it)");
        // A table that other tables' foreign keys refer to is replaced too: the keys then refer
        // to the new table of that name.
        const sql_bulk_session checks_off(target_.handle());
        target_.delete_tab(name);
    }
    // access_rows later holds the records actually read against this count.
    const std::uint32_t total = rows->rec_count();
    say("Copying table " + name + " (" + std::to_string(total) + " records)");
    std::unique_ptr<udb_recordset> table =
        target_.create_table(name, rows->schema(), mdb2mysql_indexes(rows->indexes(), name, keys_));
    for (const std::string& note : target_.table_notes()) say("Table " + name + ": " + note);

    try {
        // table_finished is called on both the success and the failure path, so the host's
        // progress for this table always ends.
        if (!silent_) host_.table_started(name, total);
        summary.records += load_rows(*rows, *table, total);
        if (!silent_) host_.table_finished();
    } catch (...) {
        if (!silent_) host_.table_finished();
        // Nothing half-written stays behind: the rows are rolled back, the new table dropped.
        table.reset();
        try {
            target_.delete_tab(name);
        } catch (const tk_exception& e) {
            // A failed drop is only printed, and the first error is the one rethrown.
            host_.print_line("Table " + name + " could not be removed again: " + e.what());
        }
        throw;
    }
    ++summary.copied;
    // Only tables that loaded completely join copied_, the list add_foreign_keys checks.
    copied_.push_back(name);
}

std::uint64_t mdb2mysql_copy::load_rows(udb_recordset& rows, udb_recordset& table, std::uint32_t total) {
    MYSQL* handle = target_.handle();
    const bool old_server = sql_engine::instance().old_server();
    access_rows source(rows, total, host_, silent_);
    // The bulk session and the transaction span the whole load, whichever path it takes.
    const sql_bulk_session bulk(handle);
    sql_transaction transaction(handle);
    if (local_infile_) {
        std::uint64_t sent = 0;
        // On success the transaction commits, and the number of records read is returned.
        if (sql_load_rows(handle, table.name(), table.schema(), source, old_server, sent) == sql_load_outcome::loaded) {
            commit(transaction);
            return source.done();
        }
        // Cleared for the rest of the run, so later tables skip the attempt.
        local_infile_ = false;
        say("The server does not take LOAD DATA LOCAL INFILE: the rows go as INSERT statements");
    }
    sql_batch_insert insert(handle, table.name(), table.schema(), old_server);
    while (const udb_record* record = source.next_row()) insert.append(*record);
    insert.flush();
    // Commits through the wrapper above, which adds the unique-index hint.
    commit(transaction);
    return source.done();
}

void mdb2mysql_copy::add_foreign_keys(mdb2mysql_summary& summary) {
    const t_names_map same_names;
    for (const udb_foreign_key& key : keys_) {
        // Keys that touch system or temporary tables are skipped and leave no trace in the
        // summary.
        if (!is_user_table(key.table) || !is_user_table(key.referenced_table)) continue;
        // Unenforced keys are listed apart from the failed ones.
        if (!key.enforced) {
            summary.unenforced.push_back(key.name);
            say(key_title(key) + " left out: Access does not enforce it");
            continue;
        }
        // A key whose table was skipped as linked or failed to copy counts as a failed key.
        if (!listed(copied_, key.table) || !listed(copied_, key.referenced_table)) {
            summary.failed_keys.push_back(key.name);
            const std::string line = key_title(key) + " not created: its tables were not both copied";
            tk_log_text(3, line);
            host_.print_line(line);
            continue;
        }
        // A failure on one key is recorded, and the loop goes on with the next key.
        try {
            target_.create_relationship(key, same_names, true);
            ++summary.keys;
        } catch (const tk_exception& e) {
            summary.failed_keys.push_back(key.name);
            const std::string line = key_title(key) + " not created: " + e.what();
            tk_log_text(3, line);
            host_.print_line(line);
        }
    }
}

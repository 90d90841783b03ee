#include "mdb2mysql/mdb2mysql_copy.hpp"

#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_insert.hpp"
#include "sql/sql_transaction.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace {

// Rows between two progress reports.
constexpr std::uint32_t progress_every = 256;

}  // namespace

mdb2mysql_copy::mdb2mysql_copy(udb_database& source, sql_database& target, converter_host& host, bool replace,
                               bool silent)
    : source_(source), target_(target), host_(host), replace_(replace), silent_(silent) {}

bool mdb2mysql_copy::is_user_table(const std::string& name) {
    if (name.size() >= 4 && tk_equal_nocase(name.substr(0, 4), "MSys")) return false;
    return name.empty() || name[0] != '~';
}

void mdb2mysql_copy::say(const std::string& line) {
    tk_log_text(3, line);
    if (!silent_) host_.print_line(line);
}

mdb2mysql_summary mdb2mysql_copy::run() {
    mdb2mysql_summary summary;
    for (const std::string& name : source_.tables()) {
        if (!is_user_table(name)) continue;
        ++summary.tables;
        try {
            copy_table(name, summary);
        } catch (const tk_exception& e) {
            summary.failed.push_back(name);
            const std::string line = "Table " + name + " not copied: " + e.what();
            tk_log_text(3, line);
            host_.print_line(line);
        }
    }
    return summary;
}

void mdb2mysql_copy::copy_table(const std::string& name, mdb2mysql_summary& summary) {
    std::unique_ptr<udb_recordset> rows = source_.get_table(name, udb_mode_read_only);
    if (!rows) {
        ++summary.skipped;
        say("Table " + name + " skipped: it is linked to another file");
        return;
    }
    if (target_.is_table_exist(name)) {
        if (!replace_)
            throw tk_exception("the table exists already in database " + target_.name() + " (--replace replaces it)");
        target_.delete_tab(name);
    }
    const std::uint32_t total = rows->rec_count();
    say("Copying table " + name + " (" + std::to_string(total) + " records)");
    std::unique_ptr<udb_recordset> table = target_.create_table(name, rows->schema(), rows->indexes());
    for (const std::string& note : target_.table_notes()) say("Table " + name + ": " + note);

    std::uint32_t done = 0;
    try {
        if (!silent_) host_.table_started(name, total);
        sql_transaction transaction(target_.handle());
        sql_batch_insert insert(target_.handle(), table->name(), table->schema(), sql_engine::instance().old_server());
        for (; !rows->is_eof(); rows->move_next()) {
            const udb_record* record = rows->get_record();
            if (!record) break;
            insert.append(*record);
            if (++done % progress_every == 0 && !silent_) host_.table_progress(done);
        }
        insert.flush();
        transaction.commit();
        if (!silent_) host_.table_finished();
    } catch (...) {
        if (!silent_) host_.table_finished();
        // Nothing half-written stays behind: the rows are rolled back, the new table dropped.
        table.reset();
        try {
            target_.delete_tab(name);
        } catch (const tk_exception& e) {
            host_.print_line("Table " + name + " could not be removed again: " + e.what());
        }
        throw;
    }
    ++summary.copied;
    summary.records += done;
}

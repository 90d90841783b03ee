#include "converter/mordel_convertor.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>
#include <unistd.h>

#include "converter/row_location.hpp"
#include "converter/summary_text.hpp"
#include "converter/table_selection.hpp"
#include "converter/view_translator.hpp"
#include "converter/convert_relationships.hpp"
#include "converter/destination_format.hpp"
#include "dao/dao_engine.hpp"
#include "dao/dao_exception.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"
#include "tk/tk_nocase.hpp"
#include "udb/udb_dao_validators.hpp"
#include "udb/udb_naming.hpp"

namespace {

// Raised inside a run when a stop was requested from another thread; ends the run quietly.
struct run_stopped {};

// Raised once the database that ran out of memory is recorded as failed: the run ends there,
// as a machine without memory cannot convert the next database either.
struct run_out_of_memory {};

// Ends the live progress line of a table also when the table fails.
class table_progress_scope {
public:
    table_progress_scope(converter_host& host, bool active) : host_(host), active_(active) {}
    ~table_progress_scope() {
        if (active_) host_.table_finished();
    }
    table_progress_scope(const table_progress_scope&) = delete;
    table_progress_scope& operator=(const table_progress_scope&) = delete;

private:
    converter_host& host_;
    bool active_;
};

// Rows between two reports of a table's progress to the host.
constexpr std::uint32_t progress_report_rows = 1024;

}  // namespace

mordel_convertor::mordel_convertor(converter_host* host)
    : host_(host ? host : &default_host_), translator_(re_conversion_messages) {
    settings_.serialize(converter_settings::load);
}

mordel_convertor::~mordel_convertor() noexcept { settings_.serialize(converter_settings::store); }

void mordel_convertor::set_ui(converter_host* ui) { host_ = ui ? ui : &default_host_; }

void mordel_convertor::set_logfile_path(const std::string& path) {
    TK_LOG(1, "mordel_convertor::set_logfile_path");
    if (!path.empty()) {
        if (tk_is_file_exist(path, tk_file_mode_read) && !tk_is_file_exist(path, tk_file_mode_read_write))
            throw tk_exception("Logfile name specifies an existing read-only file.");
        if (!tk_is_path_exist(tk_fname(path).get_dir()))
            throw tk_exception("Logfile path does not exist.\nPlease verify the correct path was given.");
        // A folder that refuses new files would lose the whole log without a word.
        if (!tk_can_append(path))
            throw tk_exception("The logfile cannot be written:\n" + tk_fname(path).get_full_path());
    }
    settings_.logfile_path = path;
    if (!path.empty())
        if (tk_logger* log = tk_logger::instance_if_any()) log->set_file_name(path);
}

void mordel_convertor::load_profile(const std::string& path, const std::string& only_database) {
    TK_LOG(1, "mordel_convertor::load_profile(%s)", path.c_str());
    if (!path.empty() && settings_.profile && !tk_is_file_exist(path, tk_file_mode_read))
        throw tk_exception("Profile does not exist.\r\nPlease verify the correct file name was given.");
    settings_.profile_path = path;
    // The list reads the connection settings as one record; whatever it read before a failure
    // is kept, as the profile's reader leaves it.
    mysql_connection read{host, port, user, password};
    auto take_back = [&] {
        host = read.host;
        port = read.port;
        user = read.user;
        password = read.password;
    };
    try {
        list_.load_from(path, read);
    } catch (...) {
        take_back();
        throw;
    }
    take_back();
    if (!only_database.empty()) {
        if (!list_.get_item(only_database))
            throw tk_exception("The profile names no database " + only_database + " to convert.\nProfile: " + path);
        std::vector<std::string> others;
        for (const auto& [src, item] : list_)
            if (src != only_database) others.push_back(src);
        for (const std::string& src : others) list_.remove(src);
        return;
    }
    for (const std::string& note : list_.ignored()) report_line(note);
}

unsigned mordel_convertor::get_database_progress() const {
    return progress_database_percent(progress_.tables_done.get(), progress_.tables_total.get(),
                                     progress_.records_done.get(), progress_.records_total.get());
}

unsigned mordel_convertor::get_total_progress() const {
    return progress_total_percent(databases_done_.get(), databases_total_.get(), progress_.tables_done.get(),
                                  progress_.tables_total.get());
}

void mordel_convertor::report_line(const std::string& line) {
    tk_log_text(3, line);
    if (!host_->has_windows() && !settings_.silent) host_->print_line(line);
}

void mordel_convertor::add_error(const std::string& database, const std::string& message) {
    // One entry per database: the messages of its failed tables are listed one after another.
    auto [entry, inserted] = errors_.emplace(database, message);
    if (!inserted) entry->second += "\n" + message;
    publish();
    if (host_->has_windows()) {
        // Without silence the error box has logged the text already.
        if (settings_.silent) tk_log_text(3, "ERROR:\n" + message);
    } else {
        host_->print_line(message);
        tk_log_text(3, "ERROR:\n" + message);
    }
}

std::string mordel_convertor::partial_path(const std::string& destination) {
    return destination_file::partial_path_of(destination);
}

run_snapshot mordel_convertor::published() const {
    std::lock_guard lock(published_mutex_);
    return published_;
}

void mordel_convertor::publish() {
    run_snapshot now;
    now.errors = errors_;
    now.results = results_;
    now.figures = totals_of(summary_);
    now.interrupted = interrupted_;
    {
        std::lock_guard lock(published_mutex_);
        std::swap(published_, now);
    }
    // the previous snapshot (now in `now`) is freed here, outside the lock
}

void mordel_convertor::add_result(database_result result) {
    results_.push_back(std::move(result));
    publish();
}

void mordel_convertor::run() {
    const auto started = std::chrono::steady_clock::now();
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        tk_log(3, "Conversion started on %02d/%02d/%04d at %02d:%02d:%02d\n", local.tm_mday, local.tm_mon + 1,
               local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    }
    interrupted_ = false;
    results_.clear();
    publish();
    if (settings_.verbose)
        if (tk_logger* log = tk_logger::instance_if_any(); log && log->threshold() > 2) log->set_threshold(2);
    try {
        dao_engine engine;
        if (!engine.set_version_if(1) && !engine.set_version_if(0)) throw tk_exception(dao_load_failure);
        databases_total_.set(static_cast<std::uint32_t>(list_.size()));
        host_->start_refresh_timer(200);
        for (const auto& [name, item] : list_) {
            if (stop_requested()) throw run_stopped{};
            progress_.cur_database.set(item.src);
            TK_LOG(2, "Converting database '%s'", item.src.c_str());
            do_convert(engine, item);
            progress_.tables_done.set(0);
            progress_.tables_total.set(0);
            progress_.records_total.set(0);
            progress_.records_done.set(0);
            progress_.cur_database.set(std::string());
            progress_.cur_file.set(std::string());
            progress_.set_phase(progress_phase::idle);
            databases_done_.add_one();
        }
        // A stop that came while the last database was being finished still ends the run as
        // an interrupt: the output and the exit status agree.
        if (stop_requested()) throw run_stopped{};
    } catch (const run_stopped&) {
        TK_LOG(2, "mordel_convertor::run - stopped");
        interrupted_ = true;
        tk_log_text(3, interrupted_message);
        if (!host_->has_windows()) host_->print_line(interrupted_message);
    } catch (const run_out_of_memory&) {
        // The database being converted has its failure recorded; the rest of the list is left.
        TK_LOG(2, "mordel_convertor::run - out of memory");
        report_line(out_of_memory_message);
        databases_done_.set(databases_total_.get());  // the run is over: the wizard moves on
    } catch (const std::bad_alloc&) {
        // Before or between the databases.
        if (host_->has_windows() && !settings_.silent) host_->error_box(out_of_memory_message);
        add_error(std::string(), out_of_memory_message);
    } catch (const tk_mail_assertion& e) {
        if (host_->has_windows()) throw;  // the wizard shows its bug-report dialog
        add_error(std::string(), e.what());
    } catch (const tk_exception& e) {
        if (host_->has_windows() && !settings_.silent) host_->error_box(translator_.convert(e.what()));
        add_error(std::string(), e.what());
    }
    write_summary(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    publish();
}

void mordel_convertor::write_summary(double seconds) {
    tk_logger* log = tk_logger::instance_if_any();
    const std::string log_file = log && log->enabled() ? log->file_name() : std::string();
    for (const std::string& line : summary_text(totals_of(summary_), seconds, log_file)) report_line(line);
}

void mordel_convertor::handle_database_failure(const std::string& database, const std::string& text) {
    report_failure(database, translator_.convert(text));
}

void mordel_convertor::report_failure(const std::string& database, const std::string& message) {
    if (host_->has_windows() && !settings_.silent) host_->error_box(message);
    add_error(database, message);
}

std::string mordel_convertor::located_message(const std::string& where, const std::string& text) const {
    std::string advice = translator_.convert(text);
    while (!advice.empty() && (advice.back() == '\n' || advice.back() == '\r')) advice.pop_back();
    std::string prefix = where.empty() ? std::string() : where + ": ";
    if (advice == text || advice.rfind(text, 0) == 0) return prefix + advice;
    return prefix + text + "\n" + advice;
}

namespace {

// What the destination keeps exactly: Access 2016 and later keep BIGINT values as Large
// Numbers, Access 2019 dates of the years 1 to 9999 to 100 ns as Date/Time Extended.
sql_destination_keeps source_keeps(const citem& item) {
    const dao_file_format format = destination_format(item);
    sql_destination_keeps keeps;
    keeps.int64_values = format == dao_file_format::access2016 || format == dao_file_format::access2019;
    keeps.exact_dates = format == dao_file_format::access2019;
    return keeps;
}

// Whether the failure is the destination file's (full disk, size limit, a failed write).
bool is_file_failure(const std::exception& e) {
    const auto* dao = dynamic_cast<const dao_exception*>(&e);
    return dao && dao->is_file_failure();
}

// Whether a failure leaves the destination file or the source connection unusable, so that no
// later table of the database can be converted: a full disk, the 2 GB limit, a failed write, a
// lost server (the client library's own errors, numbered from 2000).
bool ends_database(const std::exception& e) {
    if (const auto* dao = dynamic_cast<const dao_exception*>(&e)) return dao->ends_file();
    if (const auto* sql = dynamic_cast<const sql_exception*>(&e)) return sql->code >= 2000;
    if (dynamic_cast<const tk_mail_assertion*>(&e)) return true;
    return dynamic_cast<const tk_exception*>(&e) == nullptr;  // the run-time library (memory ends the run)
}

// A failure that ends the database, with its finished message.
struct database_ended {
    std::string message;
};

}  // namespace

void mordel_convertor::do_convert(dao_engine& engine, const citem& item) {
    const std::string partial = partial_path(item.dest);
    // Says where what was written of a database that did not complete is kept.
    partial_created_ = false;
    tables_in_file_ = 0;
    auto partial_note = [&]() -> std::string {
        if (!partial_created_) return {};
        if (!tk_is_file_exist(partial, tk_file_mode_read)) {
            std::string note = "\nThe new file could not be completed and was removed";
            if (tk_is_file_exist(item.dest, tk_file_mode_read)) note += "; " + item.dest + " was left as it was";
            return note + ".";
        }
        std::string note = "\nWhat was converted is kept as " + partial;
        if (tk_is_file_exist(item.dest, tk_file_mode_read)) note += "; " + item.dest + " was left as it was";
        return note + ".";
    };
    // The tables written count as converted when a file holds them (the new NAME.mdb or the
    // partial file kept), as failed when the file was lost with them (a full disk at close).
    auto count_tables = [&](bool kept) {
        if (kept || tk_is_file_exist(partial, tk_file_mode_read)) summary_.tables_converted.add(tables_in_file_);
        else summary_.tables_failed.add(tables_in_file_);
        tables_in_file_ = 0;
    };
    progress_.cur_file.set(item.dest);
    database_result result;
    result.database = item.src;
    result.destination = item.dest;
    result.result = database_result::outcome::failed;
    const std::uint64_t tables_before = summary_.tables_converted.get();
    const std::uint64_t rows_before = summary_.rows_copied.get();
    // The result once the database is done with, whichever way.
    auto record = [&] {
        result.tables = summary_.tables_converted.get() - tables_before;
        result.rows = summary_.rows_copied.get() - rows_before;
        if (result.result == database_result::outcome::converted || result.result == database_result::outcome::skipped)
            result.file = item.dest;
        else if (partial_created_ && tk_is_file_exist(partial, tk_file_mode_read)) result.file = partial;
        if (result.result == database_result::outcome::failed) {
            auto error = errors_.find(item.src);
            if (error != errors_.end()) result.message = error->second;
        }
        add_result(std::move(result));
    };
    try {
        database_outcome outcome = convert_tables(engine, item);
        count_tables(outcome == database_outcome::converted);
        if (outcome == database_outcome::converted) {
            result.result = database_result::outcome::converted;
            summary_.databases_converted.add();
        } else if (outcome == database_outcome::declined) {
            result.result = database_result::outcome::skipped;
        } else if (outcome == database_outcome::failed) {
            summary_.databases_failed.add();
            // Where the partial file is kept completes the database's entry in the summary; the
            // wizard shows no box of its own for it, the table's box has told of the failure.
            std::string note = partial_note();
            if (!note.empty()) {
                if (host_->has_windows() && !settings_.silent) tk_log_text(3, "ERROR:\n" + note.substr(1));
                add_error(item.src, note.substr(1));
            }
        }
    } catch (const run_stopped&) {
        count_tables(false);
        std::string note = partial_note();
        if (!note.empty()) report_line(note.substr(1));
        result.result = database_result::outcome::interrupted;
        record();
        throw;
    } catch (const database_ended& e) {
        count_tables(false);
        summary_.databases_failed.add();
        report_failure(item.src, e.message + partial_note());
    } catch (const tk_mail_assertion& e) {
        // The wizard ends the process with its bug-report dialog; the agent records it like
        // any failure and goes on.
        if (host_->has_windows()) throw;
        count_tables(false);
        summary_.databases_failed.add();
        handle_database_failure(item.src, e.what());
    } catch (const tk_exception& e) {
        count_tables(false);
        summary_.databases_failed.add();
        std::string where;
        if (const auto* sql = dynamic_cast<const sql_exception*>(&e); sql && sql->code >= 2000)
            where = "Server " + host + ":" + port;
        std::string message = where.empty() ? translator_.convert(e.what()) : located_message(where, e.what());
        report_failure(item.src, message + partial_note());
    } catch (const std::bad_alloc&) {
        count_tables(false);
        summary_.databases_failed.add();
        report_failure(item.src, out_of_memory_message + partial_note());
        record();
        throw run_out_of_memory{};
    } catch (const std::exception& e) {
        // A failure of the run-time library (a bad value) ends this database only.
        count_tables(false);
        summary_.databases_failed.add();
        report_failure(item.src, translator_.convert(e.what()) + partial_note());
    }
    record();
}

std::vector<destination_file::own_file> mordel_convertor::own_files() const {
    std::vector<destination_file::own_file> files;
    if (!settings_.profile_path.empty()) files.push_back({"the profile being run", settings_.profile_path});
    if (tk_logger* log = tk_logger::instance_if_any(); log && log->enabled())
        files.push_back({"the log file being written", log->file_name()});
    return files;
}

mordel_convertor::database_outcome mordel_convertor::convert_tables(dao_engine& engine, const citem& item) {
    TK_LOG(2, "mordel_convertor::do_convert( database %s )", item.src.c_str());
    // A connection lost since the last database (a server restarted) is made again first.
    reconnect_if_lost();
    TK_LOG(2, "mysql_converter_impl::is_mysql_base_exist( %s )", item.src.c_str());
    if (!engine_.is_db_exist(item.src)) {
        // A client-side error (numbers from 2000 on: connection lost, server gone) is not a
        // missing database: report the client library's own text.
        if (mysql_errno(engine_.handle()) >= 2000) throw sql_exception(engine_.handle());
        throw tk_exception("MySQL dotabase does not exist.\nPlease verify the correct file name was given.");
    }
    // A format that does not fit the destination's name is refused before anything is written.
    const dao_file_format format = destination_format(item);
    // Checked and locked before anything is written; held until the new file is in place.
    destination_file destination(item.dest, own_files());
    if (destination.exists() && !confirm_overwrite(item.dest)) return database_outcome::declined;
    // The new file is written as NAME.partial.mdb; one left by an earlier failed run goes first.
    destination.remove_leftover_partial();

    bool all_tables = true;
    relationship_counts relationships;
    {
        auto source_database = engine_.open_db(item.src, udb_mode_read_only, std::string());
        auto& source = dynamic_cast<sql_database&>(*source_database);
        // What the item takes is settled before the destination is made: a table it names that
        // is not there fails the database with nothing written.
        const bool chooses = !item.tables.empty() || !item.exclude.empty() || !item.where.empty();
        const table_selection selection(item, chooses && source.names_ignore_case());
        const table_selection::choice tables = selection.choose(source.tables());
        auto database = engine.create_db(destination.partial_path(), format);
        partial_created_ = true;

        const std::vector<std::string>& table_names = tables.chosen;
        progress_.tables_total.set(static_cast<std::uint32_t>(table_names.size()));
        std::string counted = std::to_string(table_names.size()) + " tables";
        if (!tables.left_out.empty()) {
            counted = std::to_string(table_names.size()) + " of " + std::to_string(source.tables().size()) +
                      " tables; " + std::to_string(tables.left_out.size()) + " left out by choice";
            summary_.tables_left_out.add(tables.left_out.size());
            for (const std::string& name : tables.left_out) TK_LOG(2, "Table '%s' left out by choice", name.c_str());
        }
        report_line("Converting database " + item.src + " (" + counted + ")");

        dao_tn_validator validator(source.tables(), database->tables());
        udb_naming naming(validator, udb_name_kind::table);
        t_names_map renamed_tables;
        // With views=queries the views wait until every table has its name in the file.
        std::vector<std::string> views;
        if (item.views_as_queries) views = source.views();
        auto is_view = [&](const std::string& name) {
            return std::find(views.begin(), views.end(), name) != views.end();
        };
        std::vector<std::string> now, later;
        for (const std::string& table_name : table_names) (is_view(table_name) ? later : now).push_back(table_name);
        // One table ahead: a table's count (and measures) cost the server less than a second
        // table ahead costs the agent (a connection, its TLS handshake).
        sql_table_readers readers(source, now.size() + later.size(), 1);
        // The second table is opened beside the first, while the agent waits for the first.
        if (now.size() > 1) {
            const std::string* condition = selection.condition_for(now[1]);
            readers.open_ahead(now[1], condition ? *condition : std::string(), source_keeps(item));
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (stop_requested()) throw run_stopped{};
            std::vector<next_table> next;
            for (std::size_t k = i + 1; k < now.size() && k <= i + readers.depth(); ++k)
                next.push_back(next_table{now[k], selection.condition_for(now[k])});
            if (convert_table(readers, *database, naming, item, now[i], selection.condition_for(now[i]), renamed_tables,
                              next))
                ++tables_in_file_;
            else all_tables = false;
        }
        for (const std::string& view : later) {
            if (stop_requested()) throw run_stopped{};
            // A view with a row condition of its own is converted as a table: a query would
            // show every row of the view.
            if (!selection.condition_for(view) &&
                save_view_as_query(source, *database, naming, table_names, view, renamed_tables))
                continue;
            if (convert_table(readers, *database, naming, item, view, selection.condition_for(view), renamed_tables))
                ++tables_in_file_;
            else all_tables = false;
        }
        if (stop_requested()) throw run_stopped{};  // the file is closed as it stands
        progress_.cur_table.set(std::string());
        if (!item.skip_idx) {
            progress_.set_phase(progress_phase::adding_relationships);
            std::function<bool(const std::string&)> converted;
            if (!tables.left_out.empty())
                converted = [&](const std::string& name) {
                    for (const std::string& chosen : table_names)
                        if (chosen == name || tk_equal_nocase(chosen, name)) return true;
                    return false;
                };
            relationships =
                add_relationships(source, *database, renamed_tables, !item.tabdef_only, item.src, converted);
        }
        // The file, its index trees included, is written out as it closes.
        progress_.set_phase(progress_phase::writing_file);
        close_destination(*database, destination.partial_path());
    }
    if (relationships.total() != 0) {
        std::string line = "Relationships: " + std::to_string(relationships.enforced) + " enforced, " +
                           std::to_string(relationships.unenforced) + " not enforced, " +
                           std::to_string(relationships.left_out) + " left out";
        if (!relationships.left_with_tables.empty()) {
            line += "; " + std::to_string(relationships.left_with_tables.size()) + " with a table not converted:";
            const char* separator = " ";
            for (const std::string& key : relationships.left_with_tables) {
                line += separator + key;
                separator = ", ";
            }
        }
        report_line(line);
        for (const std::string& note : relationships.notes) report_line("Left out: " + note);
    }
    if (!relationships.keys_unread.empty())
        report_line("Warning: the foreign keys of database " + item.src +
                    " cannot be read; its relationships are left out: " + relationships.keys_unread);
    // Closed complete into NAME.partial.mdb; a stop requested meanwhile keeps it there.
    if (stop_requested()) throw run_stopped{};
    if (!all_tables) return database_outcome::failed;
    destination.commit();
    return database_outcome::converted;
}

void mordel_convertor::close_destination(udb_database& database, const std::string& partial) {
    // Tests hold the close here to show what a stop, or a lost connection, in the closing
    // phase does.
    if (const char* hold = std::getenv("VKP_TEST_HOLD_CLOSE_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(hold, nullptr, 10)));
    try {
        database.close();
    } catch (const std::bad_alloc&) {
        throw;  // ends the run
    } catch (const std::exception& e) {
        // Writing the indexes, the catalog or the file's last pages failed: the file is lost.
        if (host_->has_windows() && dynamic_cast<const tk_mail_assertion*>(&e)) throw;
        throw database_ended{located_message("Closing the file " + partial, e.what())};
    }
}

bool mordel_convertor::convert_table(sql_table_readers& readers, udb_database& destination, udb_naming& naming,
                                     const citem& item, const std::string& table_name, const std::string* condition,
                                     t_names_map& renamed_tables, const std::vector<next_table>& next) {
    const udb_indexes no_indexes;
    progress_.cur_table.set(table_name);
    // Counting a view's rows evaluates it: this may take a while before the first row.
    progress_.set_phase(progress_phase::reading_table);
    std::unique_ptr<udb_recordset> source_table;
    std::unique_ptr<udb_recordset> destination_table;
    const udb_record* current = nullptr;
    std::uint64_t position = 0;
    bool reading_rows = false;              // a failure without a current row is the read of row position + 1
    std::vector<std::uint64_t> left_empty;  // per column
    std::uint64_t rows_left_short = 0;
    summary_tally rows_copied(summary_.rows_copied);
    try {
        const sql_destination_keeps keeps = source_keeps(item);
        source_table = readers.get_rows(table_name, condition ? *condition : std::string(), keeps);
        for (const next_table& table : next)
            readers.open_ahead(table.name, table.condition ? *table.condition : std::string(), keeps);
        std::uint32_t count = source_table->rec_count();
        progress_.records_total.set(count);
        // Before the table is created, so that a failure to create it follows its own line.
        report_line("Converting table " + table_name + " (" + std::to_string(count) + " records" +
                    (condition ? " where " + *condition : std::string()) + ")");

        udb_name_choice choice = naming.choose(table_name);
        destination_table = destination.create_table(choice.final_name, source_table->schema(),
                                                     item.skip_idx ? no_indexes : source_table->indexes());
        naming.settle(choice);
        if (choice.final_name != table_name) renamed_tables.add(table_name, choice.final_name);

        progress_.set_phase(progress_phase::copying_rows);
        if (!item.tabdef_only) {
            bool show = !settings_.silent;
            if (show) host_->table_started(table_name, count);
            table_progress_scope progress_scope(*host_, show);
            std::uint32_t until_report = progress_report_rows;
            // Tests slow the copy down here so that a signal, a stalled or a stopped server meets
            // a table in the middle of its rows however fast the machine is.
            const char* pace = std::getenv("VKP_TEST_PACE_ROWS_MS");
            const std::chrono::milliseconds pause(pace ? std::strtoul(pace, nullptr, 10) : 0);
            left_empty.assign(source_table->schema().size(), 0);
            reading_rows = true;
            while (!source_table->is_eof()) {
                if (stop_requested()) throw run_stopped{};
                TK_LOG(1, "Converting %u record", progress_.records_done.get());
                current = nullptr;
                udb_record* record = source_table->get_record();
                if (!record) throw tk_exception("A row could not be read from the source.");
                current = record;
                ++position;
                destination_table->append_record(*record);
                const std::vector<std::size_t>& left_out = destination_table->last_left_out();
                if (!left_out.empty()) {
                    ++rows_left_short;
                    std::string columns;
                    for (std::size_t column : left_out) {
                        if (column < left_empty.size()) ++left_empty[column];
                        summary_.values_left_empty.add();
                        if (!columns.empty()) columns += ", ";
                        columns += source_table->schema()[column].name;
                    }
                    tk_log_text(3, "Table " + table_name + ", " + row_location(*source_table, *record, position) +
                                       ": the row exceeds Access's row size; left empty: " + columns);
                }
                progress_.records_done.add_one();
                rows_copied.add_one();
                current = nullptr;
                source_table->move_next();
                if (--until_report == 0) {
                    until_report = progress_report_rows;
                    if (show) host_->table_progress(progress_.records_done.get());
                    if (pause.count() > 0) std::this_thread::sleep_for(pause);
                }
            }
        }
        progress_.records_total.set(0);
        progress_.records_done.set(0);
        progress_.cur_table.set(std::string());
    } catch (const run_stopped&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Not this table's failure: the run ends (do_convert).
        summary_.tables_failed.add();
        throw;
    } catch (const std::exception& e) {
        // The wizard ends the process with its bug-report dialog (the run rethrows it too).
        if (host_->has_windows() && dynamic_cast<const tk_mail_assertion*>(&e)) throw;
        std::string where = "Table " + table_name;
        if (const auto* dao = dynamic_cast<const dao_exception*>(&e); dao && !dao->column().empty())
            where += ", column " + dao->column();
        if (current) where += ", " + row_location(*source_table, *current, position);
        else if (reading_rows) where += ", row " + std::to_string(position + 1);
        if (const auto* sql = dynamic_cast<const sql_exception*>(&e); sql && sql->code >= 2000)
            where += " (server " + host + ":" + port + ")";
        if (is_file_failure(e)) where += " (file " + partial_path(item.dest) + ")";
        std::string message = located_message(where, e.what());
        summary_.tables_failed.add();
        if (ends_database(e)) throw database_ended{message};
        if (destination_table && !item.tabdef_only)
            message += "\nRows of the table written before the failure, kept in the file: " +
                       std::to_string(progress_.records_done.get());
        report_table_notes(table_name, source_table.get(), destination_table.get());
        report_failure(item.src, message);
        progress_.records_total.set(0);
        progress_.records_done.set(0);
        progress_.tables_done.add_one();
        return false;
    }
    report_left_empty(table_name, *source_table, left_empty, rows_left_short);
    report_table_notes(table_name, source_table.get(), destination_table.get());
    progress_.tables_done.add_one();
    return true;
}

bool mordel_convertor::save_view_as_query(sql_database& source, udb_database& destination, udb_naming& naming,
                                          const std::vector<std::string>& converted, const std::string& view,
                                          t_names_map& renamed_tables) {
    progress_.cur_table.set(view);
    std::string why;
    try {
        const view_translation translation =
            translate_view(view_select_of(source.view_definition(view)), source.name(),
                           [&](const std::string& table) { return renamed_tables.get_mapped_name(table); });
        if (!translation.refused.empty()) why = "Access's SQL cannot say " + translation.refused;
        for (const std::string& table : translation.tables) {
            if (!why.empty()) break;
            const bool taken = std::any_of(converted.begin(), converted.end(), [&](const std::string& name) {
                return name == table || tk_equal_nocase(name, table);
            });
            if (!taken) why = "it reads " + table + ", which is not converted";
        }
        if (why.empty()) {
            udb_name_choice choice = naming.choose(view);
            destination.create_query(choice.final_name, translation.access_sql);
            naming.settle(choice);
            if (choice.final_name != view) renamed_tables.add(view, choice.final_name);
            report_line("View " + view + " saved as query " + choice.final_name + ": " + translation.access_sql);
            summary_.views_as_queries.add();
            progress_.tables_done.add_one();
            return true;
        }
    } catch (const run_stopped&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;  // ends the run
    } catch (const std::exception& e) {
        if (host_->has_windows() && dynamic_cast<const tk_mail_assertion*>(&e)) throw;
        if (ends_database(e)) throw;
        why = e.what();
    }
    report_line("View " + view + " is converted as a table: " + why);
    summary_.views_as_tables.add();
    return false;
}

void mordel_convertor::report_left_empty(const std::string& table_name, const udb_recordset& source_table,
                                         const std::vector<std::uint64_t>& left_empty, std::uint64_t rows) {
    if (rows == 0) return;
    std::uint64_t total = 0;
    std::string columns;
    for (std::size_t i = 0; i < left_empty.size(); ++i) {
        if (left_empty[i] == 0) continue;
        total += left_empty[i];
        if (!columns.empty()) columns += ", ";
        columns += source_table.schema()[i].name + ": " + std::to_string(left_empty[i]);
    }
    report_line("Table " + table_name + ": " + std::to_string(total) + " values left empty in " + std::to_string(rows) +
                " rows larger than Access allows (" + columns + ")");
}

void mordel_convertor::report_table_notes(const std::string& table_name, const udb_recordset* source_table,
                                          const udb_recordset* destination_table) {
    std::string notes;
    auto add = [&notes](const std::string& note) { notes += (notes.empty() ? "" : "; ") + note; };
    if (destination_table) {
        summary_.items_left_out.add(destination_table->items_left_out());
        for (const std::string& item : destination_table->left_out_items()) add(item);
    }
    if (source_table) {
        for (const udb_value_note& note : source_table->value_notes()) {
            (note.left_empty ? summary_.dates_left_empty : summary_.values_rounded).add(note.count);
            add("column " + note.column + ": " + std::to_string(note.count) + " " + note.what);
        }
    }
    if (!notes.empty()) report_line("Table " + table_name + ": " + notes);
}

relationship_counts mordel_convertor::add_relationships(udb_database& source, udb_database& destination,
                                                        const t_names_map& table_names, bool rows_copied,
                                                        const std::string& database,
                                                        const std::function<bool(const std::string&)>& converted) {
    relationship_counts counts = convert_relationships(source, destination, table_names, rows_copied, converted);
    relationships_[database] = counts;
    summary_.items_left_out.add(counts.left_out + counts.rules_left_out);
    return counts;
}

bool mordel_convertor::confirm_overwrite(const std::string& path) {
    // The existing file is replaced only when the new one is complete.
    return !host_->has_windows() || settings_.silent ||
           host_->ask_yes_no("Destination database already exists. Overwrite?\n\n" + tk_fname(path).get_full_path());
}

void mordel_convertor::uninitialize() {
    TK_LOG(1, "mordel_convertor::uninitialize(profile=%s, was_changed=%d)", settings_.profile_path.c_str(),
           was_changed ? 1 : 0);
    if (!was_changed || !host_->ask_yes_no("Would you like to store changes into profile?")) {
        TK_LOG(1, "There's nothing to store");
        return;
    }
    std::string initial = settings_.profile_path;
    if (initial.empty()) {
        tk_fname own(tk_get_module_name());
        own.set_ext(".vkp");
        initial = own.get_full_path();
    }
    auto chosen = host_->choose_profile_to_store(initial);
    if (!chosen) return;
    settings_.profile_path = *chosen;
    if (!list_.store(*chosen, mysql_connection{host, port, user, password}))
        host_->error_box("The session profile could not be written to " + *chosen + ".");
}

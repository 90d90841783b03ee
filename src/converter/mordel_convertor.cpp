#include "converter/mordel_convertor.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unistd.h>

#include "converter/convert_relationships.hpp"
#include "dao/dao_engine.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"
#include "udb/udb_dao_validators.hpp"
#include "udb/udb_naming.hpp"

namespace {

// Raised inside a run when a stop was requested from another thread; ends the run quietly.
struct run_stopped {};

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
    : host_(host ? host : &default_host_),
      translator_(re_conversion_messages) {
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
    }
    settings_.logfile_path = path;
    if (!path.empty())
        if (tk_logger* log = tk_logger::instance_if_any()) log->set_file_name(path);
}

void mordel_convertor::load_profile(const std::string& path) {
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
    errors_.emplace(database, message);
    if (host_->has_windows()) {
        // Without silence the error box has logged the text already.
        if (settings_.silent) tk_log(3, "ERROR:\n%s\n", message.c_str());
    } else {
        host_->print_line(message);
        tk_log(3, "ERROR:\n%s\n", message.c_str());
    }
}

void mordel_convertor::run() {
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        tk_log(3, "Conversion started on %02d/%02d/%04d at %02d:%02d:%02d\n", local.tm_mday, local.tm_mon + 1,
               local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    }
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
            databases_done_.add_one();
        }
    } catch (const run_stopped&) {
        TK_LOG(2, "mordel_convertor::run - stopped");
    } catch (const tk_mail_assertion& e) {
        if (host_->has_windows()) throw;  // the wizard shows its bug-report dialog
        add_error(std::string(), e.what());
    } catch (const tk_exception& e) {
        if (host_->has_windows() && !settings_.silent) host_->error_box(translator_.convert(e.what()));
        add_error(std::string(), e.what());
    }
}

void mordel_convertor::handle_database_failure(const std::string& database, const std::string& text) {
    std::string message = translator_.convert(text);
    if (host_->has_windows() && !settings_.silent) host_->error_box(message);
    add_error(database, message);
}

void mordel_convertor::do_convert(dao_engine& engine, const citem& item) {
    try {
        convert_tables(engine, item);
    } catch (const run_stopped&) {
        throw;
    } catch (const tk_mail_assertion& e) {
        // The wizard ends the process with its bug-report dialog; the agent records it like
        // any failure and goes on.
        if (host_->has_windows()) throw;
        handle_database_failure(item.src, e.what());
    } catch (const tk_exception& e) {
        handle_database_failure(item.src, e.what());
    } catch (const std::exception& e) {
        // A failure of the run-time library (memory, a bad value) ends this database only.
        handle_database_failure(item.src, e.what());
    }
}

void mordel_convertor::convert_tables(dao_engine& engine, const citem& item) {
    TK_LOG(2, "mordel_convertor::do_convert( database %s )", item.src.c_str());
    TK_LOG(2, "mysql_converter_impl::is_mysql_base_exist( %s )", item.src.c_str());
    if (!engine_.is_db_exist(item.src)) {
        // A client-side error (numbers from 2000 on: connection lost, server gone) is not a
        // missing database: report the client library's own text.
        if (mysql_errno(engine_.handle()) >= 2000) throw sql_exception(engine_.handle());
        throw tk_exception("MySQL dotabase does not exist.\nPlease verify the correct file name was given.");
    }
    if (!prepare_destination(item.dest)) return;

    auto source = engine_.open_db(item.src, udb_mode_read_only, std::string());
    auto destination = engine.create_db(item.dest);

    const auto& table_names = source->tables();
    progress_.tables_total.set(static_cast<std::uint32_t>(table_names.size()));
    report_line("Converting database " + item.src + " (" + std::to_string(table_names.size()) + " tables)");

    dao_tn_validator validator(source->tables(), destination->tables());
    udb_naming naming(validator, udb_name_kind::table);
    t_names_map renamed_tables;
    const udb_indexes no_indexes;
    for (const std::string& table_name : table_names) {
        if (stop_requested()) throw run_stopped{};
        progress_.cur_table.set(table_name);
        auto source_table = source->get_table(table_name, 1);
        udb_name_choice choice = naming.choose(table_name);
        auto destination_table = destination->create_table(choice.final_name, source_table->schema(),
                                                           item.skip_idx ? no_indexes : source_table->indexes());
        naming.settle(choice);
        if (choice.final_name != table_name) renamed_tables.add(table_name, choice.final_name);

        std::uint32_t count = source_table->rec_count();
        progress_.records_total.set(count);
        report_line("Converting table " + table_name + " (" + std::to_string(count) + " records)");
        if (item.tabdef_only) {
            progress_.tables_done.add_one();
            continue;
        }

        bool show = !settings_.silent;
        if (show) host_->table_started(table_name, count);
        table_progress_scope progress_scope(*host_, show);
        std::uint32_t until_report = progress_report_rows;
        while (!source_table->is_eof()) {
            if (stop_requested()) throw run_stopped{};
            TK_LOG(1, "Converting %u record", progress_.records_done.get());
            udb_record* record = source_table->get_record();
            if (!record) throw tk_exception("Table " + table_name + ": a row could not be read from the source.");
            destination_table->append_record(*record);
            progress_.records_done.add_one();
            source_table->move_next();
            if (--until_report == 0) {
                until_report = progress_report_rows;
                if (show) host_->table_progress(progress_.records_done.get());
            }
        }
        progress_.records_total.set(0);
        progress_.records_done.set(0);
        progress_.cur_table.set(std::string());
        progress_.tables_done.add_one();
    }
    if (!item.skip_idx) add_relationships(*source, *destination, renamed_tables, !item.tabdef_only, item.src);
}

void mordel_convertor::add_relationships(udb_database& source, udb_database& destination,
                                         const t_names_map& table_names, bool rows_copied, const std::string& database) {
    relationship_counts counts = convert_relationships(source, destination, table_names, rows_copied);
    relationships_[database] = counts;
    if (counts.total() == 0) return;
    report_line("Relationships: " + std::to_string(counts.enforced) + " enforced, " +
                std::to_string(counts.unenforced) + " not enforced, " + std::to_string(counts.left_out) + " left out");
}

bool mordel_convertor::prepare_destination(const std::string& path) {
    // An empty name would stand for the program's own directory.
    if (path.empty())
        throw tk_exception("Destination path does not exist.\nPlease verify the correct path was given.");
    if (tk_is_file_exist(path, tk_file_mode_read)) {
        if (!tk_is_file_exist(path, tk_file_mode_read_write))
            throw tk_exception("Destination name specifies an existing read-only file.");
        if (host_->has_windows() && !settings_.silent &&
            !host_->ask_yes_no("Destination database already exists. Overwrite?"))
            return false;
        if (::unlink(path.c_str()) != 0) throw tk_exception_ex();
    } else if (!tk_is_path_exist(tk_fname(path).get_dir())) {
        throw tk_exception("Destination path does not exist.\nPlease verify the correct path was given.");
    }
    return true;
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

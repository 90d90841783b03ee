// The conversion driver, the one object both programs are built around: the user's saved
// settings, the conversion list, the MySQL connection, and the run that converts every database
// of the list into its Access file, table by table and row by row. It keeps a progress record
// that another thread may read while it runs, records each database's failure and ends the run
// with a summary.
//
// Stopping a run: request_stop() (inherited from tk_thread_functor) may be called from any
// thread and from a signal handler (it only stores an atomic flag). The run then finishes the
// row it is writing, closes the file being written (a valid, incomplete database kept as
// NAME.partial.mdb; an existing NAME.mdb is left as it was), reports "Conversion interrupted"
// and returns; interrupted() then says so. The wizard's Cancel and the agent's signals both
// stop a run this way.
//
// Destinations (destination_file): each database is written as NAME.partial.mdb beside NAME.mdb (NAME.partial.accdb
// beside NAME.accdb), under the destination's lock, and renamed over it only when every table converted and no stop was
// requested; otherwise the old file stays and the partial one is kept and named in the output. A stop requested while a
// database is being finished (relationships, the close) still ends the run as an interrupt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter/ccollection.hpp"
#include "converter/convert_relationships.hpp"
#include "converter/console_host.hpp"
#include "converter/converter_host.hpp"
#include "converter/converter_settings.hpp"
#include "converter/destination_file.hpp"
#include "converter/database_result.hpp"
#include "converter/mysql_converter_impl.hpp"
#include "converter/progress_record.hpp"
#include "converter/run_snapshot.hpp"
#include "converter/tk_converter.hpp"
#include "re/re_msg_converter.hpp"
#include "sql/sql_table_readers.hpp"
#include "tk/tk_singleton.hpp"

class dao_engine;
class sql_database;
class udb_database;
class udb_naming;
class udb_recordset;

class mordel_convertor : public tk_converter, public mysql_converter_impl, public tk_singleton<mordel_convertor> {
public:
    // Loads the saved settings. The host answers the steps that need a user; without one the
    // driver behaves as a console program that prints to the standard output.
    explicit mordel_convertor(converter_host* host = nullptr);
    // Saves the settings.
    ~mordel_convertor() noexcept override;

    void set_ui(converter_host* ui);
    converter_host& ui() { return *host_; }

    // Validates and stores the log path and points the trace log at it. Raises tk_exception
    // for an existing read-only file or a directory that does not exist.
    void set_logfile_path(const std::string& path);
    // Checks for the file (when the profile setting is on), stores the path and loads the
    // profile into the list and the connection settings. With only_database named, the list
    // keeps just the entry converting that source database (tk_exception when the profile has
    // none) and the notes about the others are not printed.
    void load_profile(const std::string& path, const std::string& only_database = {});

    // The conversion of the whole list.
    void run() override;
    // The wizard's end-of-session step: offers to store an edited list as a profile.
    void uninitialize();
    // Records a failure (the first message for a name stays), prints or logs it.
    void add_error(const std::string& database, const std::string& message);

    // Percentages for the two progress bars.
    unsigned get_database_progress() const;
    unsigned get_total_progress() const;

    // Settings (saved between runs).
    converter_settings& settings() { return settings_; }
    const converter_settings& settings() const { return settings_; }
    bool silent() const { return settings_.silent; }

    ccollection& list() { return list_; }
    const ccollection& list() const { return list_; }
    // The failures recorded by the run, for the thread that runs it (another thread reads
    // published()).
    const std::map<std::string, std::string>& errors() const { return errors_; }
    // Per source database of the run: its foreign keys as enforced, unenforced and left-out
    // relationships.
    const std::map<std::string, relationship_counts>& relationships() const { return relationships_; }
    const progress_record& progress() const { return progress_; }
    // The run as last published (run_snapshot.hpp): a copy any thread may take while the run
    // goes on.
    run_snapshot published() const;
    // What became of each database of the last run so far, in the order converted; from the
    // published snapshot.
    std::vector<database_result> results() const { return published().results; }
    // The figures of the closing summary, for the thread that runs the conversion; others add
    // what they leave out to items_left_out.
    run_summary& summary() { return summary_; }
    const run_summary& summary() const { return summary_; }
    // The last run ended early because a stop was requested (the running thread's view).
    bool interrupted() const { return interrupted_; }
    // Where a destination is written until it is complete: NAME.partial.mdb beside NAME.mdb,
    // NAME.partial.accdb beside NAME.accdb.
    static std::string partial_path(const std::string& destination);
    std::uint32_t databases_done() const { return databases_done_.get(); }
    std::uint32_t databases_total() const { return databases_total_.get(); }

    bool was_changed = false;

    static constexpr const char* interrupted_message = "Conversion interrupted";
    // Running out of memory fails the database being converted and ends the run: the databases
    // after it are not converted.
    static constexpr const char* out_of_memory_message = "Out of memory: the conversion ends here.";

    static constexpr const char* dao_load_failure =
        "Failed to load Data Access Objects (DAO) support library.\r\nMicrosoft Access installation is "
        "required to proceed with\r\nthe application.\r\n";

protected:
    // The conversion of one database. Everything it raises is recorded for the database.
    void do_convert(dao_engine& engine, const citem& item);
    // Whether an existing destination may be replaced (the wizard asks unless silent).
    bool confirm_overwrite(const std::string& path);

private:
    enum class database_outcome { converted, failed, declined };
    // failed when a table failed (its other tables are converted); declined when the user chose
    // not to overwrite the destination.
    database_outcome convert_tables(dao_engine& engine, const citem& item);
    // One table; false when it failed in a way that spares the rest of the database (recorded).
    // condition: the rows to copy (the item's where. for the table), null for all.
    // next: the tables to be converted after this one, in order, opened ahead while this one's
    // rows are copied (as many as the readers open ahead); pairs of a name and a row condition.
    struct next_table {
        const std::string& name;
        const std::string* condition;
    };
    bool convert_table(sql_table_readers& readers, udb_database& destination, udb_naming& naming, const citem& item,
                       const std::string& table_name, const std::string* condition, t_names_map& renamed_tables,
                       const std::vector<next_table>& next = {});
    // A view as an Access query of its name when its SELECT translates and reads only converted
    // tables; false (with a line saying why) when it is to be converted as a table instead.
    bool save_view_as_query(sql_database& source, udb_database& destination, udb_naming& naming,
                            const std::vector<std::string>& converted, const std::string& view,
                            t_names_map& renamed_tables);
    void report_left_empty(const std::string& table_name, const udb_recordset& source_table,
                           const std::vector<std::uint64_t>& left_empty, std::uint64_t rows);
    // One line for a table with items left out or values the source had to change, each named
    // with the reason; the values are added to the summary.
    void report_table_notes(const std::string& table_name, const udb_recordset* source_table,
                            const udb_recordset* destination_table);
    // After every table of a database is written (with its indexes): its foreign keys.
    relationship_counts add_relationships(udb_database& source, udb_database& destination,
                                          const t_names_map& table_names, bool rows_copied, const std::string& database,
                                          const std::function<bool(const std::string&)>& converted);
    // Finishes the new file; a failure ends the database with the file named.
    void close_destination(udb_database& database, const std::string& partial);
    // The files of this run a destination must not be: the profile, the log.
    std::vector<destination_file::own_file> own_files() const;
    void report_line(const std::string& line);
    void handle_database_failure(const std::string& database, const std::string& text);
    // Shows (wizard) or prints, and records, an already finished message for the database.
    void report_failure(const std::string& database, const std::string& message);
    // The message for a failure: where it happened, the original text and the translator's advice.
    std::string located_message(const std::string& where, const std::string& text) const;
    void write_summary(double seconds);
    void add_result(database_result result);
    // Copies the failures, results, figures and interrupted flag into the published snapshot.
    void publish();

    console_host default_host_;
    converter_host* host_;
    progress_record progress_;
    ccollection list_;
    std::map<std::string, std::string> errors_;
    std::vector<database_result> results_;
    mutable std::mutex published_mutex_;  // guards published_
    run_snapshot published_;
    std::map<std::string, relationship_counts> relationships_;
    re_msg_converter translator_;
    converter_settings settings_;
    run_summary summary_;
    bool interrupted_ = false;
    bool partial_created_ = false;      // the database being converted has its NAME.partial.mdb
    std::uint64_t tables_in_file_ = 0;  // tables of the database being converted, written whole
    progress_counter databases_done_;
    progress_counter databases_total_;
};

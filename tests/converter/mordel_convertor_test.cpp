// The conversion driver with a host that has windows (as the wizard will be): the questions and
// boxes it asks for, the errors it records, the progress another thread reads, and stopping a
// run from outside. The program around it in the agent is tested end to end in tests/agent.
#include "converter/mordel_convertor.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_thread.hpp"

namespace {

using vkp::test::scratch_dir;

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers like a wizard would, and records what it was asked.
class window_host : public converter_host {
public:
    bool has_windows() const override { return true; }
    void print_line(std::string_view line) override { printed.emplace_back(line); }
    void error_box(const std::string& text) override { boxes.push_back(text); }
    bool ask_yes_no(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void start_refresh_timer(unsigned period) override { timer = period; }
    std::optional<std::string> choose_profile_to_store(const std::string& initial) override {
        offered = initial;
        return chosen;
    }
    void table_progress(std::uint32_t) override {
        mordel_convertor& d = mordel_convertor::instance();
        seen.push_back(d.progress().cur_database.get() + "/" + d.progress().cur_table.get() + "/" +
                       std::to_string(d.progress().records_done.get()));
        if (on_progress) on_progress();
    }

    bool answer = true;
    std::optional<std::string> chosen;
    std::vector<std::string> printed, boxes, questions, seen;
    std::string offered;
    unsigned timer = 0;
    std::function<void()> on_progress;
};

// Runs a MySQL script with the tests' own connection.
void run_sql(const vkp::test::mysql_settings& s, const std::string& script) {
    MYSQL* h = mysql_init(nullptr);
    ASSERT_TRUE(mysql_real_connect(h, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr, s.port, nullptr,
                                   CLIENT_MULTI_STATEMENTS))
        << mysql_error(h);
    ASSERT_EQ(mysql_query(h, script.c_str()), 0) << mysql_error(h);
    do {
        if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    } while (mysql_next_result(h) == 0);
    mysql_close(h);
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings store of this test only.
        ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        log_.emplace((dir_.path() / "trace.log").string(), true, 3, false);
        driver_.emplace(&host_);
    }
    void TearDown() override {
        driver_.reset();
        log_.reset();
        if (server_) run_sql(*server_, "DROP DATABASE IF EXISTS " + a_ + "; DROP DATABASE IF EXISTS " + b_ + ";");
    }
    // Names of this test's source databases: tests may run side by side on one server.
    std::string unique(const std::string& stem) {
        return stem + "_" + std::to_string(::getpid()) + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
    }
    bool connect() {
        server_ = vkp::test::test_server();
        if (!server_) return false;
        driver_->host = server_->host;
        driver_->port = std::to_string(server_->port);
        driver_->user = server_->user;
        driver_->password = server_->password;
        driver_->connect_mysql_server();
        return true;
    }
    std::string log_text() { return read_all(dir_.path() / "trace.log"); }

    scratch_dir dir_;
    window_host host_;
    std::optional<tk_logger> log_;
    std::optional<mordel_convertor> driver_;
    std::optional<vkp::test::mysql_settings> server_;
    const std::string a_ = unique("vkp_driver_a"), b_ = unique("vkp_driver_b");
};

TEST_F(Driver, LogAndProfilePathChecks) {
    try {
        driver_->set_logfile_path((dir_.path() / "missing" / "x.log").string());
        ADD_FAILURE() << "a log in a missing directory was accepted";
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), "Logfile path does not exist.\nPlease verify the correct path was given.");
    }
    driver_->set_logfile_path((dir_.path() / "new.log").string());
    EXPECT_EQ(driver_->settings().logfile_path, (dir_.path() / "new.log").string());
    EXPECT_EQ(log_->file_name(), (dir_.path() / "new.log").string());
    driver_->set_logfile_path("");  // the log keeps its file
    EXPECT_EQ(log_->file_name(), (dir_.path() / "new.log").string());

    driver_->settings().profile = true;
    try {
        driver_->load_profile((dir_.path() / "none.vkp").string());
        ADD_FAILURE();
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), "Profile does not exist.\r\nPlease verify the correct file name was given.");
    }
    // Without the profile setting the existence check is not made: the reader's message.
    driver_->settings().profile = false;
    try {
        driver_->load_profile((dir_.path() / "none.vkp").string());
        ADD_FAILURE();
    } catch (const tk_exception& e) {
        EXPECT_EQ(std::string(e.what()), std::string(ccollection::format_message) + "\nThe file cannot be read.");
    }
}

// A bad item section still leaves the connection settings it read, as the list reader does.
TEST_F(Driver, ProfileConnectionSettings) {
    std::ofstream(dir_.path() / "p.vkp") << "[MySQL settings]\nhost=h1\nuser=u1\npass=p1\n[d]\nsrc=x\nskip_idx=bad\n";
    EXPECT_THROW(driver_->load_profile((dir_.path() / "p.vkp").string()), tk_exception);
    EXPECT_EQ(driver_->host, "h1");
    EXPECT_EQ(driver_->user, "u1");
    EXPECT_EQ(driver_->password, "p1");
    EXPECT_EQ(driver_->port, "3306");
    EXPECT_EQ(driver_->settings().profile_path, (dir_.path() / "p.vkp").string());
}

TEST_F(Driver, EmptyListLogsTheStartAndEndsComplete) {
    driver_->run();
    EXPECT_EQ(driver_->get_total_progress(), 100u);
    EXPECT_EQ(driver_->get_database_progress(), 100u);
    EXPECT_TRUE(driver_->errors().empty());
    EXPECT_EQ(host_.timer, 200u);
    EXPECT_EQ(log_text().rfind("Conversion started on ", 0), 0u) << log_text();
}

// The wizard asks before replacing a file; "no" leaves it untouched and records no error, only
// the database's result: skipped.
TEST_F(Driver, DeclinedOverwriteSkipsTheDatabaseQuietly) {
    if (!connect()) GTEST_SKIP() << "no test server";
    run_sql(*server_, "CREATE DATABASE " + a_ + "; CREATE TABLE " + a_ + ".t (id INT PRIMARY KEY);");
    auto dest = dir_.path() / "a.mdb";
    std::ofstream(dest) << "keep";
    driver_->list().insert({a_, dest.string(), false, false});
    host_.answer = false;
    driver_->run();
    // The question names the file.
    EXPECT_EQ(host_.questions,
              std::vector<std::string>{"Destination database already exists. Overwrite?\n\n" + dest.string()});
    EXPECT_EQ(read_all(dest), "keep");
    EXPECT_TRUE(driver_->errors().empty());
    EXPECT_EQ(driver_->databases_done(), 1u);
    EXPECT_EQ(driver_->get_total_progress(), 100u);
    // The skipped database is in the run's results, with the file left as it was.
    const auto results = driver_->results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].database, a_);
    EXPECT_EQ(results[0].result, database_result::outcome::skipped);
    EXPECT_EQ(results[0].file, dest.string());

    // Yes: converted, with its file, tables and rows; the phase is back to idle.
    run_sql(*server_, "INSERT INTO " + a_ + ".t VALUES (1), (2), (3);");
    host_.answer = true;
    driver_->run();
    const auto again = driver_->results();
    ASSERT_EQ(again.size(), 1u) << "each run lists its own databases";
    EXPECT_EQ(again[0].result, database_result::outcome::converted);
    EXPECT_EQ(again[0].file, dest.string());
    EXPECT_EQ(again[0].tables, 1u);
    EXPECT_EQ(again[0].rows, 3u);
    EXPECT_EQ(driver_->progress().get_phase(), progress_phase::idle);
}

// Failures: an error box unless silent (the box logs its own text, so no "ERROR:" record),
// the translated message recorded under the database's name, a later message of the same
// database listed after the first, run goes on.
TEST_F(Driver, FailuresAreShownAndRecorded) {
    if (!connect()) GTEST_SKIP() << "no test server";
    driver_->list().insert({"vkp_driver_missing1", (dir_.path() / "1.mdb").string(), false, false});
    driver_->list().insert({"vkp_driver_missing2", (dir_.path() / "no" / "2.mdb").string(), false, false});
    driver_->run();
    const std::string missing = "MySQL dotabase does not exist.\nPlease verify the correct file name was given.";
    EXPECT_EQ(host_.boxes, (std::vector<std::string>{missing, missing}));
    EXPECT_EQ(driver_->errors().size(), 2u);
    EXPECT_EQ(driver_->errors().at("vkp_driver_missing1"), missing);
    EXPECT_TRUE(host_.printed.empty());
    EXPECT_EQ(log_text().find("ERROR:"), std::string::npos);
    EXPECT_EQ(driver_->databases_done(), 2u);

    driver_->add_error("vkp_driver_missing1", "later text");
    EXPECT_EQ(driver_->errors().at("vkp_driver_missing1"), missing + "\nlater text");
}

TEST_F(Driver, SilentFailuresGoToTheLogOnly) {
    if (!connect()) GTEST_SKIP() << "no test server";
    driver_->settings().silent = true;
    driver_->list().insert({"vkp_driver_missing", (dir_.path() / "1.mdb").string(), false, false});
    driver_->run();
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_NE(log_text().find(
                  "ERROR:\r\nMySQL dotabase does not exist.\r\nPlease verify the correct file name was given.\r\n"),
              std::string::npos)
        << log_text();
}

// While rows are copied the names and counters are published for another thread; after the
// run they are cleared and the total is complete.
TEST_F(Driver, ProgressIsPublishedWhileRowsAreCopied) {
    if (!connect()) GTEST_SKIP() << "no test server";
    run_sql(*server_, "CREATE DATABASE " + a_ + "; USE " + a_ + ";" + R"sql(
CREATE TABLE d (x INT PRIMARY KEY); INSERT INTO d VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
CREATE TABLE rows3000 (id INT PRIMARY KEY);
INSERT INTO rows3000 SELECT a.x + 10*b.x + 100*c.x FROM d a, d b, d c;
INSERT INTO rows3000 SELECT 1000 + a.x + 10*b.x + 100*c.x FROM d a, d b, d c;
INSERT INTO rows3000 SELECT 2000 + a.x + 10*b.x + 100*c.x FROM d a, d b, d c;)sql");
    driver_->list().insert({a_, (dir_.path() / "a.mdb").string(), false, false});
    std::vector<unsigned> database_percents;
    host_.on_progress = [&] { database_percents.push_back(driver_->get_database_progress()); };
    driver_->run();
    EXPECT_TRUE(driver_->errors().empty()) << driver_->errors().begin()->second;
    EXPECT_EQ(host_.seen, (std::vector<std::string>{a_ + "/rows3000/1024", a_ + "/rows3000/2048"}));
    // Table 2 of 2 ("d" came first), a third then two thirds of its rows.
    EXPECT_EQ(database_percents, (std::vector<unsigned>{50 + 34 / 2, 50 + 68 / 2}));
    EXPECT_EQ(driver_->progress().cur_database.get(), "");
    EXPECT_EQ(driver_->progress().cur_table.get(), "");
    EXPECT_EQ(driver_->progress().records_done.get(), 0u);
    EXPECT_EQ(driver_->get_total_progress(), 100u);
}

// The wizard runs the driver on a worker thread and may end it from outside: the run stops
// within a row, records nothing, and the thread can be joined.
TEST_F(Driver, StopRequestedFromAnotherThreadEndsTheRun) {
    if (!connect()) GTEST_SKIP() << "no test server";
    run_sql(*server_, "CREATE DATABASE " + a_ + "; USE " + a_ + ";" + R"sql(
CREATE TABLE d (x INT PRIMARY KEY); INSERT INTO d VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
CREATE TABLE big (id INT PRIMARY KEY);
INSERT INTO big SELECT a.x + 10*b.x + 100*c.x + 1000*e.x FROM d a, d b, d c, d e;
CREATE DATABASE )sql" + b_ +
                          ";");
    driver_->list().insert({a_, (dir_.path() / "a.mdb").string(), false, false});
    driver_->list().insert({b_, (dir_.path() / "b.mdb").string(), false, false});
    std::atomic<bool> copying{false};
    host_.on_progress = [&] {
        copying = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };

    class driver_thread : public tk_thread {
    protected:
        tk_thread_functor* create_functor() override { return &mordel_convertor::instance(); }
    } worker;
    worker.start();
    while (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.terminate();
    EXPECT_FALSE(worker.failure());
    EXPECT_TRUE(driver_->errors().empty());
    EXPECT_EQ(driver_->databases_done(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "b.mdb"));
    const run_snapshot published = driver_->published();
    EXPECT_TRUE(published.interrupted);
    ASSERT_EQ(published.results.size(), 1u);
    EXPECT_EQ(published.results[0].result, database_result::outcome::interrupted);
}

// Another thread reads the run only through the snapshot the worker publishes: while the run
// goes on each copy is whole (results only grow, each failed database has its message), and at
// the end it holds what the worker recorded: the failures, the results and the figures.
TEST_F(Driver, AnotherThreadReadsThePublishedSnapshot) {
    if (!connect()) GTEST_SKIP() << "no test server";
    run_sql(*server_, "CREATE DATABASE " + a_ + "; CREATE TABLE " + a_ + ".t (id INT PRIMARY KEY); INSERT INTO " + a_ +
                          ".t VALUES (1), (2), (3);");
    const std::string missing = "vkp_driver_missing_" + a_;
    driver_->settings().silent = true;
    driver_->list().insert({missing, (dir_.path() / "m.mdb").string(), false, false});
    driver_->list().insert({a_, (dir_.path() / "a.mdb").string(), false, false});

    class driver_thread : public tk_thread {
    protected:
        tk_thread_functor* create_functor() override { return &mordel_convertor::instance(); }
    } worker;
    worker.start();
    std::size_t seen_results = 0;
    bool whole = true;
    do {
        const run_snapshot now = driver_->published();
        whole = whole && now.results.size() >= seen_results;
        seen_results = now.results.size();
        for (const database_result& result : now.results)
            if (result.result == database_result::outcome::failed)
                whole = whole && now.errors.count(result.database) == 1 && !result.message.empty();
    } while (worker.is_running());
    worker.cleanup();  // joins the ended thread
    EXPECT_FALSE(worker.failure());
    EXPECT_TRUE(whole);

    const run_snapshot end = driver_->published();
    EXPECT_EQ(end.errors, driver_->errors());
    ASSERT_EQ(end.errors.count(missing), 1u);
    ASSERT_EQ(end.results.size(), 2u);
    // The list converts in name order: a_ first.
    EXPECT_EQ(end.results[0].database, a_);
    EXPECT_EQ(end.results[0].result, database_result::outcome::converted);
    EXPECT_EQ(end.results[0].rows, 3u);
    EXPECT_EQ(end.results[1].database, missing);
    EXPECT_EQ(end.results[1].result, database_result::outcome::failed);
    EXPECT_EQ(end.figures.databases_converted, 1u);
    EXPECT_EQ(end.figures.databases_failed, 1u);
    EXPECT_EQ(end.figures.tables_converted, 1u);
    EXPECT_EQ(end.figures.rows_copied, 3u);
    EXPECT_FALSE(end.interrupted);
}

TEST_F(Driver, UninitializeOffersToStoreAnEditedList) {
    driver_->list().insert({"db", "/tmp/db.mdb", true, false});
    driver_->uninitialize();  // not edited: nothing asked
    EXPECT_TRUE(host_.questions.empty());

    driver_->was_changed = true;
    host_.answer = false;
    driver_->uninitialize();
    EXPECT_EQ(host_.questions, std::vector<std::string>{"Would you like to store changes into profile?"});
    EXPECT_EQ(host_.offered, "");

    host_.answer = true;
    host_.chosen = (dir_.path() / "edited.vkp").string();
    driver_->settings().profile_path = (dir_.path() / "old.vkp").string();
    driver_->uninitialize();
    EXPECT_EQ(host_.offered, (dir_.path() / "old.vkp").string());
    EXPECT_EQ(driver_->settings().profile_path, *host_.chosen);
    EXPECT_NE(read_all(*host_.chosen).find("[database 1]\r\nsrc=db\r\ndest=/tmp/db.mdb\r\nskip_idx=yes\r\n"),
              std::string::npos);
}

}  // namespace

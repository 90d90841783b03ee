// The agent under faults, as drills on real processes, files and connections: a signal in the
// middle of a big table, a destination disk that fills up, a stale temporary file of a killed
// process, a server that stops answering, and a database whose tables fail in different ways.
// Each checks the exit status, what the user is told and what is left on disk.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "support/jet_test_readers.hpp"
#include "tcp_proxy.hpp"

namespace vkp::test {
namespace {

// 200,000 rows of about 100 bytes: long enough that a signal lands in the middle.
const char* const big_table_script = R"sql(
CREATE TABLE small (id INT PRIMARY KEY); INSERT INTO small VALUES (1), (2);
CREATE TABLE d (x INT NOT NULL PRIMARY KEY);
INSERT INTO d VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
CREATE TABLE big (id INT NOT NULL PRIMARY KEY, v VARCHAR(200));
INSERT INTO big SELECT a.x + 10*b.x + 100*c.x + 1000*e.x + 10000*f.x + 100000*g.x, REPEAT('row text ', 10)
  FROM d a, d b, d c, d e, d f, d g WHERE g.x < 2;
)sql";

std::vector<std::string> temp_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename());
    return names;
}

std::size_t rows_of(const reader_result& r, const std::string& table) {
    const reader_table* t = r.table(table);
    return t ? t->rows.size() : 0;
}

std::size_t all_rows(const reader_result& r) {
    std::size_t n = 0;
    for (const reader_table& t : r.tables) n += t.rows.size();
    return n;
}

using AgentFaultDrill = agent_test;

// SIGINT and SIGTERM: the current row is finished, the file closed valid and kept as
// NAME.partial.mdb, the previous NAME.mdb untouched, no temporary file, settings saved, 128 + n.
TEST_F(AgentFaultDrill, SignalInTheMiddleOfABigTableStopsCleanly) {
    REQUIRE_SERVER();
    std::string db = create_database("sig", big_table_script);
    std::string after = create_database("sig_after", "CREATE TABLE t (id INT PRIMARY KEY);");
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
        auto folder = dir() / ("run" + std::to_string(signal_number));
        std::filesystem::create_directories(folder);
        auto mdb = folder / "sig.mdb", partial = folder / "sig.partial.mdb", log = folder / "sig.log";
        write_file(mdb, "the previous export");
        auto profile =
            write_profile("sig.vkp", connection(), {{db, mdb.string()}, {after, (folder / "after.mdb").string()}});
        std::filesystem::remove(registry_file(config_home()));

        // Paced so that the table takes about two seconds on any machine.
        background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                             {{"VKP_TEST_PACE_ROWS_MS", "10"}});
        ASSERT_TRUE(wait_for_text(log, "Converting table big", std::chrono::seconds(120)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        agent.send_signal(signal_number);
        child_result r = agent.wait();

        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 128 + signal_number) << r.out << r.err;
        run_output out = split_summary(r.out);
        EXPECT_NE(out.body.find("Converting table big (200000 records)\n"), std::string::npos) << r.out;
        EXPECT_NE(out.body.find("What was converted is kept as " + partial.string()), std::string::npos) << r.out;
        EXPECT_TRUE(out.body.ends_with("Conversion interrupted\n")) << r.out;
        EXPECT_EQ(out.body.find("Converting database " + after), std::string::npos) << "the run stops";
        EXPECT_NE(read_file(log).find("Conversion interrupted\r\n"), std::string::npos);
        EXPECT_EQ(read_file(mdb), "the previous export");
        EXPECT_EQ(temp_files(folder), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::exists(registry_file(config_home()))) << "the settings are saved";

        reader_result tools = read_with_mdbtools(partial), reader = read_with_mdb_reader(partial, true);
        ASSERT_TRUE(tools.ok) << tools.error;
        ASSERT_TRUE(reader.ok) << reader.error;
        // The server lists the tables by name: big is the first, cut short by the signal.
        EXPECT_EQ(rows_of(tools, "big"), rows_of(reader, "big"));
        EXPECT_GT(rows_of(reader, "big"), 0u);
        EXPECT_LT(rows_of(reader, "big"), 200000u) << "the signal came after the table was done";
        EXPECT_EQ(out.summary["Rows copied"], std::to_string(all_rows(reader)));
    }
}

// A second signal while the first is being honoured ends the process at once.
TEST_F(AgentFaultDrill, SecondSignalEndsAtOnce) {
    REQUIRE_SERVER();
    std::string db = create_database("sig2", big_table_script);
    auto mdb = dir() / "sig2.mdb", log = dir() / "sig2.log";
    auto profile = write_profile("sig2.vkp", connection(), {{db, mdb.string()}});
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    ASSERT_TRUE(wait_for_text(log, "Converting table big", std::chrono::seconds(120)));
    // Blocked while the first is handled? No: the handler returns at once; the second signal
    // must still end the process however far the stop has come.
    agent.send_signal(SIGINT);
    agent.send_signal(SIGINT);
    child_result r = agent.wait();
    EXPECT_EQ(r.exit_code, 128 + SIGINT);
}

// A destination on a small file system that fills up: Jet's "Not enough space on disk.", the
// temporary file removed so the space is free again, the next database converted elsewhere.
TEST_F(AgentFaultDrill, FullDiskIsReportedAndItsSpaceFreed) {
    REQUIRE_SERVER();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    auto small = dir() / "small";
    std::filesystem::create_directories(small);
    command_result mounted = run_command("mount -t tmpfs -o size=2m vkp-test " + shell_quote(small.string()) + " 2>&1");
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.out;
    struct unmount {
        std::filesystem::path at;
        ~unmount() { run_command("umount " + shell_quote(at.string()) + " 2>/dev/null"); }
    } unmount_at_end{small};

    std::string fill = create_database("fill", big_table_script);
    std::string next = create_database("next", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1);");
    auto full_mdb = small / "fill.mdb", next_mdb = dir() / "next.mdb", log = dir() / "full.log";
    auto profile = write_profile("full.vkp", connection(), {{fill, full_mdb.string()}, {next, next_mdb.string()}});
    struct statvfs before {};
    ASSERT_EQ(::statvfs(small.c_str(), &before), 0);

    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("Table big, row id="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (file " + (small / "fill.partial.mdb").string() + "): Not enough space on disk."),
              std::string::npos)
        << r.out;
    EXPECT_NE(read_file(log).find("Not enough space on disk."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(small)) << "nothing of the failed file stays";
    struct statvfs after {};
    ASSERT_EQ(::statvfs(small.c_str(), &after), 0);
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "the space is free again";
    EXPECT_EQ(split_summary(r.out).summary["Summary"], "1 databases converted, 1 failed");
    EXPECT_EQ(rows_of(read_with_mdb_reader(next_mdb, true), "t"), 1u);
}

// 20,000 rows whose three text indexes come in random order, so they are built when the file is
// closed and take about as much room as the rows.
const char* const late_index_script = R"sql(
CREATE TABLE d (x INT NOT NULL PRIMARY KEY);
INSERT INTO d VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
CREATE TABLE a_indexed (id INT NOT NULL PRIMARY KEY, a CHAR(32), b CHAR(32), c CHAR(32), KEY (a), KEY (b), KEY (c));
INSERT INTO a_indexed SELECT n, MD5(n), MD5(n + 1), MD5(n + 2)
  FROM (SELECT a.x + 10*b.x + 100*c.x + 1000*e.x + 10000*f.x AS n FROM d a, d b, d c, d e, d f WHERE f.x < 2) t;
)sql";

// The disk fills while the file is closed (its indexes written): the database fails with the
// real cause naming the file, its tables count as failed, the old file stays and the space is
// free again.
TEST_F(AgentFaultDrill, DiskFullWhileClosingFailsTheDatabase) {
    REQUIRE_SERVER();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string db = create_database("closefull", late_index_script);
    // The room the rows take, and the whole file: the file system gets the rows and half the rest.
    auto measure = [&](const std::string& name, const std::string& skip_idx) {
        auto mdb = dir() / name;
        auto profile = write_profile(name + ".vkp", connection(), {{db, mdb.string(), skip_idx}});
        child_result r = run_agent({"--profile=" + profile.string()});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return std::filesystem::file_size(mdb);
    };
    const auto rows_only = measure("rows.mdb", "yes"), whole = measure("whole.mdb", "no");
    ASSERT_GT(whole, rows_only + 1000000) << "the indexes take room";
    const auto room = (rows_only + (whole - rows_only) / 2) / 4096 * 4096;

    auto small = dir() / "small";
    std::filesystem::create_directories(small);
    command_result mounted = run_command("mount -t tmpfs -o size=" + std::to_string(room) + " vkp-test " +
                                         shell_quote(small.string()) + " 2>&1");
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.out;
    struct unmount {
        std::filesystem::path at;
        ~unmount() { run_command("umount " + shell_quote(at.string()) + " 2>/dev/null"); }
    } unmount_at_end{small};
    auto mdb = small / "closefull.mdb", partial = small / "closefull.partial.mdb";
    write_file(mdb, "the previous export");
    auto profile = write_profile("closefull.vkp", connection(), {{db, mdb.string()}});
    struct statvfs before {};
    ASSERT_EQ(::statvfs(small.c_str(), &before), 0);

    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_NE(out.body.find("Converting table d (10 records)\nClosing the file " + partial.string() +
                            ": Not enough space on disk."),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        out.body.find("The new file could not be completed and was removed; " + mdb.string() + " was left as it was."),
        std::string::npos)
        << r.out;
    EXPECT_EQ(out.summary["Summary"], "0 databases converted, 1 failed");
    EXPECT_EQ(out.summary["Tables"], "0 converted, 2 failed");
    EXPECT_EQ(read_file(mdb), "the previous export");
    EXPECT_EQ(std::vector<std::string>{"closefull.mdb"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(small)) names.push_back(e.path().filename());
        return names;
    }());
    struct statvfs after {};
    ASSERT_EQ(::statvfs(small.c_str(), &after), 0);
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "the space is free again";
}

// A temporary file of a process that no longer runs (killed, or a power cut) is removed by the
// next run that writes to its folder; one a writer still holds locked is left alone, whatever
// process id its name carries (a writer in another PID namespace).
TEST_F(AgentFaultDrill, StaleTemporaryFileOfADeadProcessIsRemoved) {
    REQUIRE_SERVER();
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    auto stale = dir() / (".old.mdb." + std::to_string(child) + ".0.tmp");
    auto alive = dir() / (".busy.mdb." + std::to_string(child) + ".0.tmp");
    write_file(stale, std::string(4096, 'x'));
    write_file(alive, "in use");
    struct held_file {
        int fd;
        ~held_file() { ::close(fd); }
    } writer{::open(alive.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_EQ(::flock(writer.fd, LOCK_EX), 0);
    std::string db = create_database("stale", "CREATE TABLE t (id INT PRIMARY KEY);");
    auto profile = write_profile("stale.vkp", connection(), {{db, (dir() / "stale.mdb").string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_TRUE(std::filesystem::exists(dir() / "stale.mdb"));
}

// A server that stops answering in the middle of a table: the read timeout (shortened for the
// test) fires, the message names the table and the server, and the run ends with status 2.
TEST_F(AgentFaultDrill, StalledServerTimesOutWithTheTableNamed) {
    REQUIRE_SERVER();
    std::string db = create_database("stall", big_table_script);
    tcp_proxy proxy(server().host, server().port);
    ASSERT_TRUE(proxy.listening());
    profile_connection through = connection();
    through.host = "127.0.0.1";
    through.port = std::to_string(proxy.port());
    auto mdb = dir() / "stall.mdb", log = dir() / "stall.log";
    auto profile = write_profile("stall.vkp", through, {{db, mdb.string()}});

    auto started = std::chrono::steady_clock::now();
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                         {{"VKP_TEST_NET_TIMEOUT", "2"}, {"VKP_TEST_PACE_ROWS_MS", "20"}});
    ASSERT_TRUE(wait_for_text(log, "Converting table big", std::chrono::seconds(120)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    proxy.stall();
    child_result r = agent.wait();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_LT(seconds, 120) << "the timeout did not fire";
    std::string body = split_summary(r.out).body;
    EXPECT_NE(body.find("Table big"), std::string::npos) << body;
    EXPECT_NE(body.find("(server 127.0.0.1:" + through.port + ")"), std::string::npos) << body;
    EXPECT_NE(read_file(log).find("ERROR:\r\nTable big"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(mdb));
    reader_result partial = read_with_mdb_reader(dir() / "stall.partial.mdb", true);
    ASSERT_TRUE(partial.ok) << partial.error;
    EXPECT_LT(rows_of(partial, "big"), 200000u);
    EXPECT_EQ(split_summary(r.out).summary["Rows copied"], std::to_string(all_rows(partial)));
}

}  // namespace
}  // namespace vkp::test

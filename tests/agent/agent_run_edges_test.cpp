// The edges of a run, as drills on real processes: a stop that comes while a database is being
// finished, a hangup ignored by nohup, destinations that must never be written, two runs on one
// destination, a connection lost between two databases. The close of a database is held for a
// moment (VKP_TEST_HOLD_CLOSE_MS) so that the drill can act while it is being finished.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "agent_fixture.hpp"
#include "tcp_proxy.hpp"

namespace vkp::test {
namespace {

const char* const two_tables = R"sql(
CREATE TABLE a_parent (id INT NOT NULL PRIMARY KEY, name VARCHAR(20));
INSERT INTO a_parent VALUES (1, 'one'), (2, 'two');
CREATE TABLE b_child (id INT NOT NULL PRIMARY KEY, parent INT, FOREIGN KEY (parent) REFERENCES a_parent (id));
INSERT INTO b_child VALUES (1, 1), (2, 2), (3, 1);
)sql";

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using AgentRunEdges = agent_test;

// A stop while the database is being finished: the file is closed complete as NAME.partial.mdb,
// the previous NAME.mdb stays, and the run says it was interrupted, with 128 + n.
TEST_F(AgentRunEdges, StopWhileClosingKeepsTheOldFileAndSaysInterrupted) {
    REQUIRE_SERVER();
    std::string db = create_database("closing", two_tables);
    auto mdb = dir() / "closing.mdb", partial = dir() / "closing.partial.mdb", log = dir() / "closing.log";
    write_file(mdb, "the previous export");
    auto profile = write_profile("closing.vkp", connection(), {{db, mdb.string()}});
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                         {{"VKP_TEST_HOLD_CLOSE_MS", "3000"}});
    ASSERT_TRUE(wait_for_text(log, "Converting table b_child", std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    agent.send_signal(SIGTERM);
    child_result r = agent.wait();

    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_TRUE(out.body.ends_with("Conversion interrupted\n")) << r.out;
    EXPECT_NE(out.body.find("What was converted is kept as " + partial.string()), std::string::npos) << r.out;
    EXPECT_EQ(out.summary["Summary"], "0 databases converted, 0 failed");
    EXPECT_EQ(read_file(mdb), "the previous export");
    json_value kept = read_with_mdb_reader(partial);
    EXPECT_EQ(kept["tables"].size(), 2u);
    EXPECT_EQ(names_in(dir()),
              (std::vector<std::string>{"closing.log", "closing.mdb", "closing.partial.mdb", "closing.vkp", "config"}))
        << "no lock or temporary file stays";
}

// Under nohup a hangup does not stop the run; SIGTERM still would.
TEST_F(AgentRunEdges, HangupIgnoredAtStartStaysIgnored) {
    REQUIRE_SERVER();
    std::string db = create_database("nohup", two_tables);
    auto mdb = dir() / "nohup.mdb", log = dir() / "nohup.log";
    auto profile = write_profile("nohup.vkp", connection(), {{db, mdb.string()}});
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                         {{"VKP_TEST_HOLD_CLOSE_MS", "1500"}}, {"/usr/bin/nohup"});
    ASSERT_TRUE(wait_for_text(log, "Converting table b_child", std::chrono::seconds(60)));
    agent.send_signal(SIGHUP);
    child_result r = agent.wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(split_summary(r.out).summary["Summary"], "1 databases converted, 0 failed");
    EXPECT_EQ(read_with_mdb_reader(mdb)["tables"].size(), 2u);
}

// Paths a destination must never be are refused before anything is written, each with a
// message naming it; the run goes on with the next database.
TEST_F(AgentRunEdges, ForbiddenDestinationsAreRefusedUntouched) {
    REQUIRE_SERVER();
    auto folder = dir() / "forbidden";
    std::filesystem::create_directories(folder / "a_directory.mdb");
    std::filesystem::create_directories(folder / "partial_dir.partial.mdb");
    auto fifo = folder / "fifo.mdb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto socket_path = folder / "socket.mdb";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto log = folder / "run.log";
    auto profile = folder / "run.vkp";
    // Other names for the log and the profile: recognised by what they are, not by name.
    auto log_alias = folder / "log_alias.mdb", profile_alias = folder / "profile_alias.mdb";

    struct refused {
        std::string stem;
        std::filesystem::path dest;
        std::string message;  // before "\nDestination: DEST"
    };
    // The partial file's case names the partial file.
    const auto partial_dir = folder / "partial_dir.partial.mdb";
    std::vector<refused> cases = {
        {"dir", folder / "a_directory.mdb", "The destination is a directory and cannot be written."},
        {"fifo", fifo, "The destination is a FIFO (named pipe) and cannot be written."},
        {"socket", socket_path, "The destination is a socket and cannot be written."},
        {"log", log_alias, "The destination is the log file being written."},
        {"profile", profile_alias, "The destination is the profile being run."},
        {"partial", folder / "partial_dir.mdb", "The destination's partial file is a directory and cannot be written."},
    };
    if (::geteuid() == 0) {
        auto device = folder / "null.mdb";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back({"device", device, "The destination is a device and cannot be written."});
    }
    std::vector<profile_item> items;
    for (const auto& c : cases) items.push_back({create_database("z" + c.stem, two_tables), c.dest.string()});
    std::string good = create_database("good", two_tables);
    items.push_back({good, (folder / "good.mdb").string()});
    write_file(profile, profile_text(connection(), items));
    ::symlink(log.c_str(), log_alias.c_str());
    ::link(profile.c_str(), profile_alias.c_str());
    const std::string profile_before = read_file(profile);

    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    ::close(listener);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    std::string body = split_summary(r.out).body;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const auto named = c.stem == "partial" ? partial_dir : c.dest;
        EXPECT_NE(body.find(c.message + "\nDestination: " + named.string() + "\n"), std::string::npos) << body;
    }
    EXPECT_EQ(split_summary(r.out).summary["Summary"],
              "1 databases converted, " + std::to_string(cases.size()) + " failed");
    // Refused before anything was converted: no database line but the good one's.
    EXPECT_EQ(body.find("Converting database"), body.find("Converting database " + good)) << body;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a_directory.mdb"));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    EXPECT_EQ(read_file(profile), profile_before);
    EXPECT_EQ(read_file(log).find("Standard Jet DB"), std::string::npos) << "the log was not replaced";
    EXPECT_NE(read_file(log).find("Summary: 1 databases converted"), std::string::npos);
    EXPECT_EQ(read_with_mdb_reader(folder / "good.mdb")["tables"].size(), 2u);
}

// A folder on a read-only file system: the system's text, then the destination.
TEST_F(AgentRunEdges, ReadOnlyFileSystemIsNamed) {
    REQUIRE_SERVER();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
    auto ro = dir() / "ro";
    std::filesystem::create_directories(ro);
    command_result mounted = run_command("mount -t tmpfs -o ro,size=1m vkp-test " + shell_quote(ro.string()) + " 2>&1");
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.out;
    struct unmount {
        std::filesystem::path at;
        ~unmount() { run_command("umount " + shell_quote(at.string()) + " 2>/dev/null"); }
    } unmount_at_end{ro};
    std::string db = create_database("ro", two_tables);
    auto profile = write_profile("ro.vkp", connection(), {{db, (ro / "x.mdb").string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(split_summary(r.out).body, "Read-only file system\nDestination: " + (ro / "x.mdb").string() + "\n");
}

// Two runs on one destination: the second fails that database at once naming the holder, the
// first completes; the log both were given holds both runs.
TEST_F(AgentRunEdges, SecondRunOnADestinationIsRefusedWhileTheFirstHoldsIt) {
    REQUIRE_SERVER();
    std::string db = create_database("twice", two_tables);
    auto mdb = dir() / "twice.mdb", lock = dir() / "twice.mdb.lock", log = dir() / "twice.log";
    auto profile = write_profile("twice.vkp", connection(), {{db, mdb.string()}});
    background_child first = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                         {{"VKP_TEST_HOLD_CLOSE_MS", "3000"}});
    ASSERT_TRUE(wait_for_text(log, "Converting table b_child", std::chrono::seconds(60)));
    const std::string holder = read_file(lock);
    ASSERT_FALSE(holder.empty());

    child_result second = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    child_result done = first.wait();

    EXPECT_EQ(second.exit_code, 2) << second.out;
    EXPECT_EQ(split_summary(second.out).body, "Another run (process " + holder.substr(0, holder.size() - 1) +
                                                  ") is converting into this file; its lock is " + lock.string() +
                                                  ".\nDestination: " + mdb.string() + "\n");
    EXPECT_EQ(done.exit_code, 0) << done.out;
    EXPECT_EQ(read_with_mdb_reader(mdb)["tables"].size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(lock));
    std::string log_text = read_file(log);
    EXPECT_NE(log_text.find("Converting table b_child"), std::string::npos) << "the second run did not empty it";
    EXPECT_NE(log_text.find("Another run (process"), std::string::npos);
}

// A connection lost between two databases (a server restarted) is made again for the next; one
// that cannot be made fails its database with the client's text and the server, and the run
// goes on.
TEST_F(AgentRunEdges, LostConnectionIsMadeAgainBeforeTheNextDatabase) {
    REQUIRE_SERVER();
    std::string first = create_database("a_first", two_tables), second = create_database("b_second", two_tables),
                third = create_database("c_third", two_tables);
    tcp_proxy proxy(server().host, server().port);
    ASSERT_TRUE(proxy.listening());
    profile_connection through = connection();
    through.host = "127.0.0.1";
    through.port = std::to_string(proxy.port());
    auto log = dir() / "lost.log";
    auto profile = write_profile("lost.vkp", through,
                                 {{first, (dir() / "first.mdb").string()},
                                  {second, (dir() / "second.mdb").string()},
                                  {third, (dir() / "third.mdb").string()}});
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string()},
                                         {{"VKP_TEST_HOLD_CLOSE_MS", "1500"}});
    // Each time the database's last table is read and its file is being finished (held).
    ASSERT_TRUE(wait_for_text(log, "Converting table b_child", std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    proxy.cut();
    ASSERT_TRUE(wait_for_text(log, "Converting table b_child", std::chrono::seconds(60), 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    proxy.refuse(true);
    proxy.cut();
    child_result r = agent.wait();

    EXPECT_EQ(r.exit_code, 2) << r.out;
    run_output out = split_summary(r.out);
    EXPECT_EQ(out.summary["Summary"], "2 databases converted, 1 failed") << r.out;
    EXPECT_NE(out.body.find("Server 127.0.0.1:" + through.port + ": "), std::string::npos) << r.out;
    EXPECT_NE(read_file(log).find("was lost; connecting again"), std::string::npos);
    EXPECT_EQ(read_with_mdb_reader(dir() / "first.mdb")["tables"].size(), 2u);
    EXPECT_EQ(read_with_mdb_reader(dir() / "second.mdb")["tables"].size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir() / "third.mdb"));
}

}  // namespace
}  // namespace vkp::test

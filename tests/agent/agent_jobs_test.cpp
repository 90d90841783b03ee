// Several databases at once (--jobs=N): each is converted by a job of its own; every line the
// jobs print arrives whole and headed by its database's name, the summary adds them all up, a
// failed database fails the run, and a stop reaches every job. --database= converts one
// database of the profile.
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include "agent_fixture.hpp"
#include "child_process.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

const char* const rows_script = R"sql(
CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20));
INSERT INTO t SELECT seq, CONCAT('row ', seq) FROM seq_1_to_3000;
CREATE TABLE u (id INT PRIMARY KEY);
INSERT INTO u VALUES (1), (2);
)sql";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using AgentJobs = agent_test;

TEST_F(AgentJobs, DatabasesRunAsJobsAndTheSummaryAddsThemUp) {
    REQUIRE_SERVER();
    const std::string a = create_database("ja", rows_script), b = create_database("jb", rows_script),
                      c = create_database("jc", rows_script);
    auto log = dir() / "jobs.log";
    auto profile = write_profile(
        "jobs.vkp", connection(),
        {{a, (dir() / "a.mdb").string()}, {b, (dir() / "b.accdb").string()}, {c, (dir() / "no" / "c.mdb").string()}});
    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string(), "--jobs=2"});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    run_output out = split_summary(r.out);
    // Each line whole and headed by its database; each database's own lines in their order.
    for (const std::string& line : lines_of(out.body))
        EXPECT_TRUE(line.starts_with("[" + a + "] ") || line.starts_with("[" + b + "] ") ||
                    line.starts_with("[" + c + "] "))
            << line;
    for (const std::string& db : {a, b}) {
        const auto start = out.body.find("[" + db + "] Converting database " + db + " (2 tables)\n");
        const auto table = out.body.find("[" + db + "] Converting table t (3000 records)\n");
        EXPECT_NE(start, std::string::npos) << out.body;
        EXPECT_LT(start, table) << out.body;
    }
    EXPECT_NE(out.body.find("[" + c + "] Destination path does not exist.\n"), std::string::npos) << out.body;
    EXPECT_EQ(out.summary["Summary"], "2 databases converted, 1 failed");
    EXPECT_EQ(out.summary["Tables"], "4 converted, 0 failed");
    EXPECT_EQ(out.summary["Rows copied"], "6004");
    EXPECT_EQ(out.summary["Log file"], log.string());

    for (const auto& file : {dir() / "a.mdb", dir() / "b.accdb"}) {
        reader_result read = read_with_mdb_reader(file, true);
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_NE(read.table("t"), nullptr);
        EXPECT_EQ(read.table("t")->rows.size(), 3000u);
    }
    // The log holds every job's lines whole, and the sum once.
    const std::string text = read_file(log);
    EXPECT_NE(text.find("Converting database " + a + " (2 tables)\r\n"), std::string::npos);
    EXPECT_NE(text.find("Converting database " + b + " (2 tables)\r\n"), std::string::npos);
    EXPECT_NE(text.find("Summary: 2 databases converted, 1 failed\r\n"), std::string::npos);

    // Silent: only the failure is printed, and the log still has the sum.
    std::filesystem::remove_all(dir() / "a.mdb");
    std::filesystem::remove_all(dir() / "b.accdb");
    child_result quiet =
        run_agent({"--profile=" + profile.string(), "--logfile=" + log.string(), "--jobs=3", "--silent"});
    EXPECT_EQ(quiet.exit_code, 2) << quiet.out << quiet.err;
    EXPECT_EQ(quiet.out.find("Converting"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("Summary"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("[" + c + "] Destination path does not exist.\n"), std::string::npos) << quiet.out;
    EXPECT_NE(read_file(log).find("Summary: 2 databases converted, 1 failed\r\nTables: 4 converted, 0 failed\r\n"),
              std::string::npos)
        << read_file(log);

    // One database of the profile on its own, and the options' errors.
    std::filesystem::remove(dir() / "a.mdb");
    child_result one = run_agent({"--profile=" + profile.string(), "--database=" + a});
    EXPECT_EQ(one.exit_code, 0) << one.out << one.err;
    EXPECT_EQ(split_summary(one.out).summary["Summary"], "1 databases converted, 0 failed");
    EXPECT_TRUE(std::filesystem::exists(dir() / "a.mdb"));
    const struct {
        std::string arg;
        std::string message;
    } refused[] = {
        {"--jobs=0", "--jobs= takes a whole number from 1 to 64: \"0\"\n"},
        {"--jobs=2x", "--jobs= takes a whole number from 1 to 64: \"2x\"\n"},
        {"--database=nosuch", "The profile names no database nosuch to convert.\nProfile: " + profile.string() + "\n"},
    };
    for (const auto& c : refused) {
        child_result bad = run_agent({"--profile=" + profile.string(), c.arg});
        EXPECT_EQ(bad.exit_code, 255) << c.arg;
        EXPECT_EQ(bad.err, c.message) << c.arg;
    }
}

// A stop while two jobs copy rows reaches both: each keeps its partial file, the previous files
// stay, the database after them is not started, and the run ends as interrupted.
TEST_F(AgentJobs, StopReachesEveryJob) {
    REQUIRE_SERVER();
    std::vector<std::string> dbs;
    for (const char* stem : {"sa", "sb", "sc"}) dbs.push_back(create_database(stem, rows_script));
    std::vector<profile_item> items;
    for (const std::string& db : dbs) {
        write_file(dir() / (db + ".mdb"), "the previous export");
        items.push_back({db, (dir() / (db + ".mdb")).string()});
    }
    auto log = dir() / "stop.log";
    auto profile = write_profile("stop.vkp", connection(), items);
    // Paced to about three seconds a table; signalled once both databases are copying rows.
    background_child agent = start_agent({"--profile=" + profile.string(), "--logfile=" + log.string(), "--jobs=2"},
                                         {{"VKP_TEST_PACE_ROWS_MS", "1000"}});
    wait_for_text(log, "Converting table t (3000 records)\r\n", std::chrono::seconds(60), 2);
    agent.send_signal(SIGTERM);  // this process only: the agent passes it on
    child_result r = agent.wait();

    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_TRUE(out.body.ends_with("Conversion interrupted\n")) << r.out;
    EXPECT_EQ(out.body.find("[" + dbs[2] + "]"), std::string::npos) << "the third database is not started";
    for (int k = 0; k < 2; ++k) {
        EXPECT_NE(out.body.find("[" + dbs[k] + "] Conversion interrupted\n"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir() / (dbs[k] + ".mdb")), "the previous export");
        reader_result partial = read_with_mdb_reader(dir() / (dbs[k] + ".partial.mdb"), true);
        ASSERT_TRUE(partial.ok) << partial.error;
    }
    EXPECT_EQ(out.summary["Summary"], "0 databases converted, 0 failed");
}

}  // namespace
}  // namespace vkp::test

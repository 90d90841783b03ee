// What the source or the machine refuses is never passed over in silence: foreign keys the
// server will not list are a warning that names the database and is counted, a table whose rows
// the server will not count fails with its name and the server's text while the others are
// converted, and a log or settings file on a full disk is said once and makes the exit code 2.
#include <unistd.h>

#include "agent_fixture.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

std::size_t rows_in(const reader_result& r, const std::string& table) {
    const reader_table* t = r.table(table);
    return t ? t->rows.size() : 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using AgentUnwritten = agent_test;

// The site's client option file limits how many rows a statement may examine: the agent's
// statements pass, the server refuses the join listing the foreign keys (its estimate is the
// largest). The tables are converted; the relationships are left out with a warning and
// counted.
TEST_F(AgentUnwritten, ForeignKeysTheServerRefusesAreAWarningAndCounted) {
    REQUIRE_SERVER();
    std::string db = create_database("fkrefused", R"sql(
CREATE TABLE p (id INT PRIMARY KEY, v VARCHAR(10));
CREATE TABLE c (id INT PRIMARY KEY, pid INT, FOREIGN KEY (pid) REFERENCES p (id));
INSERT INTO p VALUES (1, 'a'), (2, 'b');
INSERT INTO c VALUES (1, 1), (2, 2), (3, 1);
)sql");
    auto home = dir() / "home";
    std::filesystem::create_directories(home);
    write_file(home / ".my.cnf", "[client]\ninit-command=SET SESSION max_join_size=20\n");
    auto mdb = dir() / "fk.mdb";
    auto profile = write_profile("fk.vkp", connection(), {{db, mdb.string()}});
    child_options options;
    options.env["HOME"] = home.string();
    child_result r = run_agent({"--profile=" + profile.string()}, options);

    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_NE(out.body.find("Warning: the foreign keys of database " + db +
                            " cannot be read; its relationships are left out: The SELECT would examine more than "
                            "MAX_JOIN_SIZE rows"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(out.summary["Summary"], "1 databases converted, 0 failed");
    EXPECT_EQ(out.summary["Tables"], "2 converted, 0 failed");
    EXPECT_EQ(out.summary["Items Access cannot hold, left out (indexes, relationships, expressions)"], "1");
    reader_result file = read_with_mdb_reader(mdb, true);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(rows_in(file, "p"), 2u);
    EXPECT_EQ(rows_in(file, "c"), 3u);
}

// Views whose rows the server cannot count: the table fails with its name and the server's
// text (never a count of 4294967295), the tables around it are converted.
TEST_F(AgentUnwritten, ATableTheServerCannotCountFailsAlone) {
    REQUIRE_SERVER();
    std::string db = create_database("uncounted", R"sql(
CREATE TABLE a_good (id INT PRIMARY KEY); INSERT INTO a_good VALUES (1), (2);
CREATE TABLE gone (id INT); CREATE VIEW b_gone AS SELECT * FROM gone; DROP TABLE gone;
CREATE TABLE d (id INT PRIMARY KEY, day DATE); INSERT INTO d VALUES (1, '2020-01-01'), (2, '2020-01-02');
CREATE ALGORITHM=TEMPTABLE VIEW c_many AS SELECT (SELECT day FROM d) AS day FROM d;
CREATE TABLE e_good (id INT PRIMARY KEY); INSERT INTO e_good VALUES (5);
)sql");
    auto mdb = dir() / "uncounted.mdb";
    auto profile = write_profile("uncounted.vkp", connection(), {{db, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});

    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    run_output out = split_summary(r.out);
    struct refused {
        const char* table;
        std::string text;
    } cases[] = {
        {"b_gone", "View '" + db + ".b_gone' references invalid table(s) or column(s)"},
        {"c_many", "Subquery returns more than 1 row"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_NE(out.body.find(std::string("Table ") + c.table + ": " + c.text), std::string::npos) << out.body;
        EXPECT_EQ(out.body.find(std::string("Converting table ") + c.table), std::string::npos) << out.body;
    }
    EXPECT_EQ(out.body.find("4294967295"), std::string::npos) << out.body;
    EXPECT_EQ(out.summary["Tables"], "3 converted, 2 failed");
    reader_result file = read_with_mdb_reader(dir() / "uncounted.partial.mdb", true);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(rows_in(file, "a_good"), 2u);
    EXPECT_EQ(rows_in(file, "d"), 2u);
    EXPECT_EQ(rows_in(file, "e_good"), 1u);
}

// A small file system, full: the log written to it, or the settings file kept in it, loses
// what is written. The first failure is said on the standard error stream with the file and
// the system's reason, later ones are not; the conversion goes on and ends with exit code 2.
TEST_F(AgentUnwritten, LogOrSettingsOnAFullDiskAreSaidOnceAndExitTwo) {
    REQUIRE_SERVER();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    auto full = dir() / "full";
    std::filesystem::create_directories(full);
    command_result mounted =
        run_command("mount -t tmpfs -o size=256k vkp-test " + shell_quote(full.string()) + " 2>&1");
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.out;
    struct unmount {
        std::filesystem::path at;
        ~unmount() { run_command("umount " + shell_quote(at.string()) + " 2>/dev/null"); }
    } unmount_at_end{full};
    std::filesystem::create_directories(full / "config");
    run_command("dd if=/dev/zero of=" + shell_quote((full / "filler").string()) + " bs=4096 2>/dev/null");

    std::string db = create_database("fulldisk", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2);");
    struct fault {
        const char* name;
        bool log_on_full_disk;
        std::string file;  // named on the standard error stream
        const char* what;
    } faults[] = {
        {"log", true, (full / "run.log").string(), "log file"},
        {"settings", false, (full / "config" / "quenlor" / "registry.reg").string(), "settings file"},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        auto mdb = dir() / (std::string(f.name) + ".mdb");
        auto profile = write_profile(std::string(f.name) + ".vkp", connection(), {{db, mdb.string()}});
        std::vector<std::string> args = {"--profile=" + profile.string()};
        child_options options;
        if (f.log_on_full_disk) args.push_back("--logfile=" + f.file);
        else options.env["XDG_CONFIG_HOME"] = (full / "config").string();
        child_result r = run_agent(args, options);

        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        const std::string said =
            "The " + std::string(f.what) + " " + f.file + " cannot be written: No space left on device\n";
        EXPECT_EQ(occurrences(r.err, said), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "cannot be written"), 1u) << r.err;
        EXPECT_EQ(split_summary(r.out).summary["Summary"], "1 databases converted, 0 failed") << r.out;
        reader_result file = read_with_mdb_reader(mdb, true);
        ASSERT_TRUE(file.ok) << file.error;
        EXPECT_EQ(rows_in(file, "t"), 2u);
    }
}

}  // namespace
}  // namespace vkp::test

// Failures of one database during a run: each is printed on the standard output, logged as an
// "ERROR:" record (CR LF line ends like the rest of the log), and the run goes on with the next
// database; the exit code is 2 when any database failed.
#include <unistd.h>

#include "agent_fixture.hpp"

namespace vkp::test {
namespace {

// These messages are compared word for word against the agent's output, so any change to the
// agent's wording must be made here too. The messages with several lines carry line feeds, which
// the log writes as CR LF.
const std::string missing_source = "MySQL dotabase does not exist.\nPlease verify the correct file name was given.";
const std::string read_only_destination = "Destination name specifies an existing read-only file.";
const std::string missing_directory = "Destination path does not exist.\nPlease verify the correct path was given.";
// duplicate_advice ends with a line feed. The expected failure text below strips it with substr
// before adding its own line.
const std::string duplicate_advice =
    "Duplicate field values being used for an unique index were found\nin the source database. You can edit the "
    "database in order to\nresolve the conflict manually or restart the program using\n\"Skip converting indexes\" "
    "option for this database.\n";

// Two values a binary collation keeps apart but Access's case-insensitive unique index does not.
const char* const duplicate_script = R"sql(
CREATE TABLE a_first (id INT NOT NULL PRIMARY KEY, v VARCHAR(10));
INSERT INTO a_first VALUES (1, 'one'), (2, 'two');
CREATE TABLE b_second (id INT NOT NULL PRIMARY KEY);
INSERT INTO b_second VALUES (1);
CREATE TABLE c_codes (id INT NOT NULL PRIMARY KEY, code VARCHAR(20) COLLATE utf8mb4_bin NOT NULL,
                      UNIQUE KEY uq_code (code));
INSERT INTO c_codes VALUES (1, 'abc'), (2, 'ABC'), (3, 'x');
CREATE TABLE d_after (id INT NOT NULL PRIMARY KEY);
INSERT INTO d_after VALUES (1);
)sql";

// A text with its line feeds as the log writes them.
std::string crlf(const std::string& text) {
    std::string out;
    // Each LF becomes CR LF, a trailing one included, so "a\nb" becomes "a\r\nb". A CR already in
    // the text is left as it is.
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

using AgentDatabaseFailure = agent_test;

// The profile order is the run order: a missing source, a good one, one whose destination folder
// does not exist, and one over an existing non-Access file. Two fail and two convert, so the exit
// code is 2.
TEST_F(AgentDatabaseFailure, EachFailureIsPrintedLoggedAndTheRunGoesOn) {
    REQUIRE_SERVER();
    std::string good = create_database("b_good", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (7);");
    // database_name only forms a name, so the agent finds no such source. no_dir is created from
    // an empty script but still fails on its destination path.
    std::string missing = database_name("a_missing");
    std::string no_dir = create_database("c_nodir", "");
    std::string replaced = create_database("d_replaced", "CREATE TABLE t (id INT PRIMARY KEY);");
    auto good_mdb = dir() / "good.mdb", replaced_mdb = dir() / "replaced.mdb";
    // The existing destination holds plain text. The dump at the end shows it was replaced by a
    // one-table Access file.
    write_file(replaced_mdb, "not an Access file");
    auto profile = write_profile("fail.vkp", connection(),
                                 {{missing, (dir() / "missing.mdb").string()},
                                  {good, good_mdb.string()},
                                  {no_dir, (dir() / "no" / "such" / "dir" / "x.mdb").string()},
                                  {replaced, replaced_mdb.string()}});
    auto log = dir() / "fail.log";
    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "");
    // A source that cannot be found prints only its message, with no "Converting database" line.
    // The missing folder adds Folder and Destination lines that name both paths.
    EXPECT_EQ(split_summary(r.out).body,
              missing_source + "\n" +                                                                //
                  "Converting database " + good + " (1 tables)\nConverting table t (1 records)\n" +  //
                  missing_directory + "\nFolder: " + (dir() / "no" / "such" / "dir").string() +
                  "\nDestination: " + (dir() / "no" / "such" / "dir" / "x.mdb").string() + "\n" +
                  "Converting database " + replaced + " (1 tables)\nConverting table t (0 records)\n");
    std::string log_text = read_file(log);
    // Each logged error follows a CR LF and an "ERROR:" line, and its text is checked after
    // passing through crlf.
    EXPECT_NE(log_text.find("\r\nERROR:\r\n" + crlf(missing_source) + "\r\n"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("\r\nERROR:\r\n" + crlf(missing_directory) + "\r\nFolder: "), std::string::npos)
        << log_text;
    // Every LF in the log must follow a CR. ASSERT stops at the first bare one, so a bad log gives
    // one failure, not one per byte.
    for (std::size_t i = 0; i < log_text.size(); ++i)
        ASSERT_TRUE(log_text[i] != '\n' || (i > 0 && log_text[i - 1] == '\r'))
            << "bare LF at " << i << ": " << log_text;
    // good and replaced are the two converted databases; missing and no_dir are the two failures.
    EXPECT_EQ(split_summary(r.out).summary["Summary"], "2 databases converted, 2 failed");
    // A source that does not exist leaves no destination file behind.
    EXPECT_FALSE(std::filesystem::exists(dir() / "missing.mdb"));

    json_value replaced_dump = read_with_mdb_reader(replaced_mdb);
    ASSERT_EQ(replaced_dump["tables"].size(), 1u);
    EXPECT_EQ(read_with_mdb_reader(good_mdb)["tables"][0]["rows"][0]["id"].text, "7");
}

// Root may write any file: the agent runs as nobody so that the file is really read-only to it.
TEST_F(AgentDatabaseFailure, ReadOnlyDestinationIsLeftAlone) {
    REQUIRE_SERVER();
    std::string db = create_database("ro", "CREATE TABLE t (id INT PRIMARY KEY);");
    auto dest = dir() / "ro.mdb";
    write_file(dest, "keep me");
    ::chmod(dest.c_str(), 0444);
    auto profile = write_profile("ro.vkp", connection(), {{db, dest.string()}});
    child_options as_nobody;
    // The agent is switched to nobody only when the test runs as root. Otherwise it runs as the
    // test's own user, who already cannot write a 0444 file.
    if (::geteuid() == 0) as_nobody.run_as_uid = nobody_uid();
    child_result r = run_agent({"--profile=" + profile.string()}, as_nobody);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // The body has only the message and the destination, with no "Converting database" line.
    EXPECT_EQ(split_summary(r.out).body, read_only_destination + "\nDestination: " + dest.string() + "\n");
    // The file still holds its original text, so the agent neither removed nor replaced it.
    EXPECT_EQ(read_file(dest), "keep me");
}

// A duplicate in a unique index fails its table with the skip-indexes advice, naming the table and
// the row; the tables before and after it are converted, the file is kept as NAME.partial.mdb;
// the next database is converted; with skip_idx=yes it converts and takes the destination name.
TEST_F(AgentDatabaseFailure, DuplicateInUniqueIndexAdvisesSkippingIndexes) {
    REQUIRE_SERVER();
    std::string dup = create_database("dup", duplicate_script);
    std::string next = create_database("next", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1);");
    auto dup_mdb = dir() / "dup.mdb", next_mdb = dir() / "next.mdb";
    auto profile = write_profile("dup.vkp", connection(), {{dup, dup_mdb.string()}, {next, next_mdb.string()}});
    auto log = dir() / "dup.log";
    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 2);
    // The expected failure text has three parts. First comes the Jet duplicate-index message,
    // prefixed with the table and the offending row (id=2, 'ABC' against 'abc'). Next is the
    // advice without its final line feed. Last is the count of rows written before the failure: 1,
    // row id=1.
    const std::string failure =
        "Table c_codes, row id=2: The changes you requested to the table were not successful because they would "
        "create duplicate values in the index, primary key, or relationship.  Change the data in the field or "
        "fields that contain duplicate data, remove the index, or redefine the index to permit duplicate entries "
        "and try again.\n" +
        duplicate_advice.substr(0, duplicate_advice.size() - 1) +
        "\nRows of the table written before the failure, kept in the file: 1";
    auto dup_partial = dir() / "dup.partial.mdb";
    run_output out = split_summary(r.out);
    // After the failing table, the run goes on to d_after in the same database, and only then
    // names the partial file.
    EXPECT_EQ(out.body, "Converting database " + dup + " (4 tables)\nConverting table a_first (2 records)\n" +
                            "Converting table b_second (1 records)\nConverting table c_codes (3 records)\n" + failure +
                            "\nConverting table d_after (1 records)\n" + "What was converted is kept as " +
                            dup_partial.string() + ".\n" + "Converting database " + next +
                            " (1 tables)\nConverting table t (1 records)\n");
    EXPECT_EQ(out.summary["Summary"], "1 databases converted, 1 failed");
    // a_first, b_second, d_after and next's t are the four converted tables. c_codes counts only
    // as failed.
    EXPECT_EQ(out.summary["Tables"], "4 converted, 1 failed");
    // The rows copied are 2 + 1 + 1 + 1 + 1 = 6. The single row of c_codes written before the
    // failure is counted.
    EXPECT_EQ(out.summary["Rows copied"], "6");
    EXPECT_NE(read_file(log).find("ERROR:\r\n" + crlf(failure) + "\r\n"), std::string::npos) << read_file(log);
    EXPECT_FALSE(std::filesystem::exists(dup_mdb)) << "a failed database never takes the destination name";

    // The partial file opens; the tables before and after the failure are complete.
    json_value partial = read_with_mdb_reader(dup_partial);
    ASSERT_EQ(partial["tables"].size(), 4u);
    EXPECT_EQ(partial["tables"][0]["name"].text, "a_first");
    EXPECT_EQ(partial["tables"][0]["rows"].size(), 2u);
    EXPECT_EQ(partial["tables"][1]["rows"].size(), 1u);
    // c_codes keeps only row id=1, the one written before the duplicate.
    EXPECT_EQ(partial["tables"][2]["rows"].size(), 1u);
    EXPECT_EQ(partial["tables"][3]["name"].text, "d_after");
    EXPECT_EQ(partial["tables"][3]["rows"].size(), 1u);
    EXPECT_EQ(read_with_mdb_reader(next_mdb)["tables"][0]["rows"].size(), 1u);

    // The third field of a database entry is skip_idx. With "yes" there is no unique index to
    // reject 'ABC', so all three rows of c_codes arrive and the exit code is 0.
    auto skip = write_profile("skip.vkp", connection(), {{dup, dup_mdb.string(), "yes"}});
    r = run_agent({"--profile=" + skip.string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(split_summary(r.out).body,
              "Converting database " + dup + " (4 tables)\nConverting table a_first (2 records)\n" +
                  "Converting table b_second (1 records)\nConverting table c_codes (3 records)\n" +
                  "Converting table d_after (1 records)\n");
    json_value whole = read_with_mdb_reader(dup_mdb);
    ASSERT_EQ(whole["tables"].size(), 4u);
    EXPECT_EQ(whole["tables"][2]["rows"].size(), 3u);
    // A later successful run also removes the partial file that the failed run left.
    EXPECT_FALSE(std::filesystem::exists(dup_partial)) << "the earlier partial file is replaced by the new run";
}

TEST_F(AgentDatabaseFailure, EveryDatabaseFailingExitsWithTwo) {
    REQUIRE_SERVER();
    auto profile = write_profile(
        "none.vkp", connection(),
        {{database_name("x1"), (dir() / "x1.mdb").string()}, {database_name("x2"), (dir() / "x2.mdb").string()}});
    // With --silent, r.out holds exactly the two error messages. No progress lines and no summary
    // are printed.
    child_result r = run_agent({"--profile=" + profile.string(), "--silent"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, missing_source + "\n" + missing_source + "\n");  // errors are printed although silent
    EXPECT_EQ(r.err, "");
}

// Definitions only: every table with its columns, no rows, the record count still printed;
// two source tables whose names differ in letter case get distinct Access names.
TEST_F(AgentDatabaseFailure, TableDefinitionsOnlyAndNamesDifferingInCase) {
    REQUIRE_SERVER();
    std::string db = create_database("defs", R"sql(
CREATE TABLE Foo (id INT PRIMARY KEY); INSERT INTO Foo VALUES (1), (2);
CREATE TABLE foo (id INT PRIMARY KEY); INSERT INTO foo VALUES (3);
)sql");
    auto mdb = dir() / "defs.mdb";
    // skip_idx is "no" and the fourth field is "yes". The expected dump has columns but no rows,
    // while the output still prints the record counts from the source.
    auto profile = write_profile("defs.vkp", connection(), {{db, mdb.string(), "no", "yes"}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(split_summary(r.out).body, "Converting database " + db +
                                             " (2 tables)\nConverting table Foo (2 records)\n" +
                                             "Converting table foo (1 records)\n");
    json_value dump = read_with_mdb_reader(mdb);
    ASSERT_EQ(dump["tables"].size(), 2u);
    EXPECT_EQ(dump["tables"][0]["name"].text, "Foo");
    // The table whose name differs from Foo only in letter case gets an underscore appended, so
    // the two Access names stay distinct.
    EXPECT_EQ(dump["tables"][1]["name"].text, "foo_");
    EXPECT_EQ(dump["tables"][0]["rows"].size(), 0u);
    EXPECT_EQ(dump["tables"][1]["rows"].size(), 0u);
}

}  // namespace
}  // namespace vkp::test

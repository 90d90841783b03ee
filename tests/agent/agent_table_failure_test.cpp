// One database whose tables fail in different ways, between good tables: every failure names its
// table (and row), the tables after a failure are converted completely, values left empty because
// a row exceeds Access's row size are counted and logged by the row's key, and the summary's
// figures are what the readers find in the file. Also: an empty-text default survives.
#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

std::string mixed_script() {
    std::string wide = "CREATE TABLE b_wide (id INT";  // no key: it cannot be split into parts
    for (int i = 0; i < 300; ++i) wide += ", c" + std::to_string(i) + " INT";
    wide += ");\n";
    std::string long_columns, long_values, short_values;
    for (int i = 0; i < 20; ++i) {
        long_columns += ", t" + std::to_string(i) + " VARCHAR(255)";
        long_values += std::string(", REPEAT('") + char('a' + i) + "', 255)";
        short_values += ", 's'";
    }
    return "CREATE TABLE a_good (id INT PRIMARY KEY, v VARCHAR(20));\n"
           "INSERT INTO a_good VALUES (1, 'one'), (2, 'two');\n" +
           wide + "CREATE TABLE c_long (id INT PRIMARY KEY" + long_columns +
           ");\n"
           "INSERT INTO c_long VALUES (1" +
           long_values + "), (2" + short_values + "), (3" + long_values +
           ");\n"
           "CREATE TABLE d_dup (id INT PRIMARY KEY, code VARCHAR(20) COLLATE utf8mb4_bin NOT NULL,\n"
           "                    UNIQUE KEY uq (code));\n"
           "INSERT INTO d_dup VALUES (1, 'abc'), (2, 'ABC'), (3, 'x');\n"
           "CREATE TABLE e_good (id INT PRIMARY KEY, s VARCHAR(10) NOT NULL DEFAULT '', n VARCHAR(10));\n"
           "INSERT INTO e_good (id) VALUES (5), (6);\n";
}

using AgentTableFailure = agent_test;

TEST_F(AgentTableFailure, FailedTablesAreNamedAndTheOthersConverted) {
    REQUIRE_SERVER();
    std::string db = create_database("mixed", mixed_script());
    auto mdb = dir() / "mixed.mdb", partial = dir() / "mixed.partial.mdb", log = dir() / "mixed.log";
    auto profile = write_profile("mixed.vkp", connection(), {{db, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    run_output out = split_summary(r.out);
    const std::string body = out.body;

    // Each failure right after its own table's line, naming the table (and the row).
    EXPECT_NE(body.find("Converting table b_wide (0 records)\nTable b_wide: Too many fields defined.\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Converting table d_dup (3 records)\nTable d_dup, row id=2: The changes you requested"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Rows of the table written before the failure, kept in the file: 1\n"), std::string::npos);
    EXPECT_NE(body.find("Table c_long: 10 values left empty in 2 rows larger than Access allows "
                        "(t15: 2, t16: 2, t17: 2, t18: 2, t19: 2)\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Converting table e_good (2 records)\n"), std::string::npos);
    EXPECT_TRUE(body.ends_with("What was converted is kept as " + partial.string() + ".\n")) << body;
    EXPECT_FALSE(std::filesystem::exists(mdb));

    std::string log_text = read_file(log);
    EXPECT_NE(log_text.find("ERROR:\r\nTable b_wide: Too many fields defined.\r\n"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("ERROR:\r\nTable d_dup, row id=2: "), std::string::npos);
    for (const char* row : {"id=1", "id=3"})
        EXPECT_NE(log_text.find(std::string("Table c_long, row ") + row +
                                ": the row exceeds Access's row size; left empty: t15, t16, t17, t18, t19\r\n"),
                  std::string::npos)
            << row;
    EXPECT_EQ(log_text.find("Table c_long, row id=2"), std::string::npos);

    // The summary's figures are what both readers find.
    EXPECT_EQ(out.summary["Summary"], "0 databases converted, 1 failed");
    EXPECT_EQ(out.summary["Tables"], "3 converted, 2 failed");
    for (bool use_mdbtools : {true, false}) {
        SCOPED_TRACE(use_mdbtools ? "mdbtools" : "mdb-reader");
        reader_result file = use_mdbtools ? read_with_mdbtools(partial, true) : read_with_mdb_reader(partial, true);
        ASSERT_TRUE(file.ok) << file.error;
        std::size_t rows = 0, empty = 0;
        std::vector<std::string> names;
        for (const reader_table& t : file.tables) {
            names.push_back(t.name);
            rows += t.rows.size();
            if (t.name != "c_long") continue;
            for (const auto& row : t.rows)
                for (const auto& value : row) empty += value ? 0 : 1;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a_good", "c_long", "d_dup", "e_good"}));
        EXPECT_EQ(out.summary["Rows copied"], std::to_string(rows));
        EXPECT_EQ(out.summary["Values left empty (row too large for Access)"], std::to_string(empty));
        ASSERT_NE(file.table("e_good"), nullptr);
        EXPECT_EQ(file.table("e_good")->rows.size(), 2u);
    }
    EXPECT_EQ(out.summary["Log file"], log.string());
    EXPECT_EQ(split_summary(log_text, "\r\n").summary, out.summary);
}

// A text column declared NOT NULL DEFAULT '' keeps its default as Access's zero-length string
// ("" with AllowZeroLength on); a column without a default gets none.
TEST_F(AgentTableFailure, EmptyTextDefaultIsKept) {
    REQUIRE_SERVER();
    std::string db = create_database("zls",
                                     "CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(10) NOT NULL DEFAULT '',"
                                     " n VARCHAR(10), m VARCHAR(10) NOT NULL);");
    auto mdb = dir() / "zls.mdb";
    auto profile = write_profile("zls.vkp", connection(), {{db, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // Our reader.
    auto file = jet::database::open(mdb, true);
    const jet::table_def& def = file->find_table("t")->def();
    ASSERT_EQ(def.columns.size(), 4u);
    EXPECT_EQ(def.columns[1].default_value, "\"\"");
    EXPECT_TRUE(def.columns[1].allow_zero_length);
    EXPECT_EQ(def.columns[2].default_value, "");
    EXPECT_EQ(def.columns[3].default_value, "");

    // mdb-reader: the table's properties in MSysObjects hold DefaultValue = "" (UTF-16).
    command_result dump =
        run_command("node " + shell_quote(mdb_dump_script().string()) + " " + shell_quote(mdb.string()) + " --system");
    ASSERT_EQ(dump.status, 0);
    json_value all = parse_json(dump.out);
    std::string properties;
    for (const json_value& table : all["tables"].items) {
        if (table["name"].text != "MSysObjects") continue;
        for (const json_value& row : table["rows"].items)
            if (row["Name"].text == "t") properties = row["LvProp"]["hex"].text;
    }
    auto utf16 = [](const std::string& ascii) {
        std::string hex;
        for (char c : ascii) {
            char b[8];
            std::snprintf(b, sizeof b, "%02x00", static_cast<unsigned char>(c));
            hex += b;
        }
        return hex;
    };
    ASSERT_FALSE(properties.empty()) << "no properties for table t";
    EXPECT_NE(properties.find(utf16("DefaultValue")), std::string::npos);
    // The value follows as a length-prefixed text: 4 bytes, '""'.
    EXPECT_NE(properties.find("0400" + utf16("\"\"")), std::string::npos) << properties;
}

}  // namespace
}  // namespace vkp::test

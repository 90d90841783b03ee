// Values and tables that a plain copy would bend or lose, converted end to end by the agent from
// the real server and compared value by value with what the server holds, through mdb-reader
// and our own reader: texts longer in UTF-16 than in characters, dates with zero parts, FLOAT
// and DOUBLE values bit for bit, a descending index, and a table of 300 columns stored as parts
// that give back every source value when joined by the key.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <mysql.h>

#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "our_reader.hpp"
#include "support/jet_test_readers.hpp"
#include "value_compare.hpp"

namespace vkp::test {
namespace {

// mdb-reader's dump as JSON (the support library's reader of the same name gives texts).
json_value (*const mdb_reader_json)(const std::filesystem::path&) = read_with_mdb_reader;

constexpr int wide_columns = 300;  // with the key: split into 255 + 46 fields (the key in both)

std::string fidelity_script() {
    std::string script = R"sql(
SET SESSION sql_mode = 'ALLOW_INVALID_DATES';
CREATE TABLE texts (id INT PRIMARY KEY, e VARCHAR(10) CHARACTER SET utf8mb4,
  m VARCHAR(200) CHARACTER SET utf8mb4, l VARCHAR(12) CHARACTER SET latin1,
  g VARCHAR(150) CHARACTER SET utf8mb4, KEY ix_e (e));
INSERT INTO texts VALUES
 (1, REPEAT(_utf8mb4 0xF09F8E89, 10), REPEAT(_utf8mb4 0xF0A08080, 200), 'plain', REPEAT(_utf8mb4 0xF09F8E89, 100)),
 (2, CONCAT('a', _utf8mb4 0xF09F8D95, 'b'), CONCAT(REPEAT('x', 199), _utf8mb4 0xF09F8E89), 'Zo\xEB', 'g'),
 (3, '', NULL, NULL, NULL);
CREATE TABLE dates (id INT PRIMARY KEY, d DATE, dt DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00',
  ts TIMESTAMP NULL DEFAULT NULL);
INSERT INTO dates VALUES
 (1, '2024-00-15', '2024-02-00 12:00:00', '2024-01-31 10:00:00'),
 (2, '0000-05-10', '0000-00-00 00:00:00', NULL),
 (3, '2024-02-30', '0099-05-01 10:00:00', '1970-01-02 00:00:00'),
 (4, '2024-02-29', '2023-12-31 23:59:59', '2038-01-19 03:14:07');
CREATE TABLE reals (id INT PRIMARY KEY, f FLOAT, d DOUBLE);
CREATE TABLE sorted (id INT PRIMARY KEY, a INT, b VARCHAR(10), KEY ix_desc (a DESC, b));
INSERT INTO sorted VALUES (1, 5, 'x'), (2, 7, 'y'), (3, NULL, 'z');
)sql";
    // FLT_MAX, the smallest normal and subnormal values, 0.1, negative zero, then random values.
    std::vector<float> floats = {FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 0.1f, -0.0f, 1.0f / 3};
    std::vector<double> doubles = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0.1, -0.0, 1.0 / 3};
    std::mt19937_64 random(14);
    while (floats.size() < 400) {
        std::uint64_t bits = random();
        std::uint32_t low = static_cast<std::uint32_t>(bits);
        float f;
        double d;
        std::memcpy(&f, &low, sizeof f);
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(f) || !std::isfinite(d)) continue;
        floats.push_back(f);
        doubles.push_back(d);
    }
    script += "INSERT INTO reals VALUES ";
    char buffer[96];
    for (std::size_t i = 0; i < floats.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s(%zu, %.9g, %.17g)", i ? ", " : "", i + 1,
                      static_cast<double>(floats[i]), doubles[i]);
        script += buffer;
    }
    script += ";\n";

    // 300 columns of three kinds; an index in the second part; three rows.
    script += "CREATE TABLE wide (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY";
    for (int c = 1; c < wide_columns; ++c) {
        const char* type = c % 3 == 0 ? "INT" : c % 3 == 1 ? "VARCHAR(8)" : "DOUBLE";
        script += ", c" + std::to_string(c) + " " + type;
    }
    script += ", KEY ix_c280 (c280));\n";
    for (int row = 1; row <= 3; ++row) {
        script += "INSERT INTO wide VALUES (NULL";
        for (int c = 1; c < wide_columns; ++c) {
            if (row == 3 && c % 7 == 0) {
                script += ", NULL";
            } else if (c % 3 == 0) {
                script += ", " + std::to_string(row * 1000 + c);
            } else if (c % 3 == 1) {
                script += ", 'r" + std::to_string(row) + "c" + std::to_string(c) + "'";
            } else {
                script += ", " + std::to_string(row) + "." + std::to_string(c);
            }
        }
        script += ");\n";
    }
    return script;
}

const json_value* find_table(const json_value& dump, const std::string& name) {
    for (const auto& t : dump["tables"].items)
        if (t["name"].text == name) return &t;
    return nullptr;
}

const json_value* find_column(const json_value& table, const std::string& name) {
    for (const auto& c : table["columns"].items)
        if (c["name"].text == name) return &c;
    return nullptr;
}

// Every row of a source result against the rows of the .mdb tables (one table, or the parts of
// a split one) found by the key column's value; every column of the source must be in one of
// the tables. Cells named in counted ("column@key") are values the run counted as changed.
void expect_rows_by_key(const sql_result& source, const json_value& dump, const std::vector<std::string>& tables,
                        const std::set<std::string>& counted = {}) {
    std::vector<std::map<std::string, const json_value*>> by_key(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const json_value* table = find_table(dump, tables[t]);
        ASSERT_NE(table, nullptr) << tables[t] << " missing in the .mdb";
        EXPECT_EQ((*table)["rows"].size(), source.rows.size()) << tables[t];
        for (const auto& row : (*table)["rows"].items) by_key[t][row["id"].text] = &row;
    }
    for (const auto& row : source.rows) {
        const std::string key = *row[0].value;
        for (std::size_t c = 0; c < source.columns.size(); ++c) {
            const sql_column& column = source.columns[c];
            const json_value* got = nullptr;
            for (std::size_t t = 0; t < tables.size() && !got; ++t) {
                auto found = by_key[t].find(key);
                if (found == by_key[t].end()) continue;
                for (const auto& [name, value] : found->second->members)
                    if (name == column.name) got = &value;
            }
            ASSERT_NE(got, nullptr) << "row " << key << ", column " << column.name << " in no table";
            if (counted.count(column.name + "@" + key)) continue;
            EXPECT_EQ(compare_value(column, row[c].value, *got), "") << "row " << key << ", column " << column.name;
        }
    }
}

using AgentFidelity = agent_test;

TEST_F(AgentFidelity, AwkwardValuesAndAWideTableArriveWhole) {
    REQUIRE_SERVER();
    const std::string source = create_database("fidelity", fidelity_script());
    const auto mdb = dir() / "fidelity.mdb";
    auto profile = write_profile("fidelity.vkp", connection(), {{source, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Summary: 1 databases converted, 0 failed"), std::string::npos) << r.out;
    // The source has no foreign keys: the one relationship joins the wide table's parts.
    EXPECT_NE(r.out.find("Relationships: 1 enforced, 0 not enforced, 0 left out\n"), std::string::npos) << r.out;

    const std::string db = quote_name(source) + ".";
    sql_result texts = sql().query("SELECT * FROM " + db + "texts ORDER BY id");
    sql_result dates = sql().query("SELECT * FROM " + db + "dates ORDER BY id");
    // FLOAT in its exact double text (the server writes 6 digits for the column itself).
    sql_result reals = sql().query("SELECT id, f*1e0 AS f, d FROM " + db + "reals ORDER BY id");
    reals.columns[1].type = MYSQL_TYPE_FLOAT;
    sql_result sorted = sql().query("SELECT * FROM " + db + "sorted ORDER BY id");
    sql_result wide = sql().query("SELECT * FROM " + db + "wide ORDER BY id");
    ASSERT_EQ(wide.columns.size(), static_cast<std::size_t>(wide_columns));

    for (auto reader : {mdb_reader_json, read_with_our_reader}) {
        SCOPED_TRACE(reader == mdb_reader_json ? "mdb-reader" : "our reader");
        json_value dump = reader(mdb);
        expect_rows_by_key(texts, dump, {"texts"});
        expect_rows_by_key(dates, dump, {"dates"});
        expect_rows_by_key(reals, dump, {"reals"});
        expect_rows_by_key(sorted, dump, {"sorted"});
        expect_rows_by_key(wide, dump, {"wide", "wide_2"});
    }

    // Sizes in UTF-16 code units: the field of 10 emoji grew to 20, that of 100 emoji in 150
    // characters to 200, 200 supplementary ideographs need a Memo; a latin1 column keeps its
    // characters (two bytes each as the file keeps text).
    json_value columns = mdb_reader_json(mdb);
    const json_value* texts_table = find_table(columns, "texts");
    ASSERT_NE(texts_table, nullptr);
    const json_value* e = find_column(*texts_table, "e");
    const json_value* m = find_column(*texts_table, "m");
    const json_value* l = find_column(*texts_table, "l");
    const json_value* g = find_column(*texts_table, "g");
    ASSERT_TRUE(e && m && l && g);
    EXPECT_EQ((*e)["type"].text, "text");
    EXPECT_EQ((*e)["size"].text, "40");
    EXPECT_EQ((*m)["type"].text, "memo");
    EXPECT_EQ((*l)["size"].text, "24");
    EXPECT_EQ((*g)["type"].text, "text");
    EXPECT_EQ((*g)["size"].text, "400");

    // The parts: at most 255 fields each, the key first in both, auto-numbered in the first.
    const json_value* part1 = find_table(columns, "wide");
    const json_value* part2 = find_table(columns, "wide_2");
    ASSERT_TRUE(part1 && part2);
    EXPECT_EQ((*part1)["columns"].size(), 255u);
    EXPECT_EQ((*part2)["columns"].size(), static_cast<std::size_t>(wide_columns - 254));
    EXPECT_EQ((*part1)["columns"][0]["name"].text, "id");
    EXPECT_EQ((*part2)["columns"][0]["name"].text, "id");
    EXPECT_TRUE((*part1)["columns"][0]["autoLong"].boolean);
    EXPECT_FALSE((*part2)["columns"][0]["autoLong"].boolean);

    // Keys and indexes as mdbtools reads them: the primary key in both parts, the index of a
    // column of the second part there, the descending column descending.
    // The parts are joined one to one on the key, part 2 referencing part 1, enforced without
    // cascading (grbit 1, as Access writes a one-to-one relationship).
    std::string schema = run_command("mdb-schema " + shell_quote(mdb.string()) + " postgres").out;
    for (const char* expected : {"ADD CONSTRAINT \"wide_pkey\" PRIMARY KEY (\"id\")",
                                 "ADD CONSTRAINT \"wide_2_pkey\" PRIMARY KEY (\"id\")", "ON \"wide_2\" (\"c280\")",
                                 "ALTER TABLE \"wide_2\" ADD CONSTRAINT \"wide_2_id_fk\" FOREIGN KEY (\"id\") "
                                 "REFERENCES \"wide\"(\"id\")",
                                 // 10 emoji: the field grew to their 20 code units.
                                 "\"e\"\t\t\tVARCHAR (20)"})
        EXPECT_NE(schema.find(expected), std::string::npos) << expected << " in\n" << schema;
    std::string dumped = run_command(shell_quote((agent_path().parent_path() / "mdbdump").string()) +
                                     " --schema-only " + shell_quote(mdb.string()))
                             .out;
    EXPECT_NE(dumped.find("(a DESC, b)"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("RELATIONSHIP widewide_2: wide_2 (id) -> wide (id) ENFORCED ONE TO ONE\n"), std::string::npos)
        << dumped;
    {
        const std::vector<jet::relationship_def> links = jet::database::open(mdb, true)->relationships();
        ASSERT_EQ(links.size(), 1u);
        const jet::relationship_def& link = links.front();
        EXPECT_EQ(link.name, "widewide_2");
        EXPECT_EQ(link.table, "wide_2");
        EXPECT_EQ(link.columns, std::vector<std::string>{"id"});
        EXPECT_EQ(link.referenced_table, "wide");
        EXPECT_EQ(link.referenced_columns, std::vector<std::string>{"id"});
        EXPECT_EQ(link.flags, jet::relation_flag::unique);
    }

    // Without indexes (skip_idx) the wide table is still split by its key.
    const auto bare = dir() / "bare.mdb";
    auto bare_profile = write_profile("bare.vkp", connection(), {{source, bare.string(), "yes"}});
    child_result bare_run = run_agent({"--profile=" + bare_profile.string()});
    ASSERT_EQ(bare_run.exit_code, 0) << bare_run.out << bare_run.err;
    expect_rows_by_key(wide, mdb_reader_json(bare), {"wide", "wide_2"});
    EXPECT_EQ(bare_run.out.find("Relationships"), std::string::npos) << bare_run.out;
    EXPECT_TRUE(jet::database::open(bare, true)->relationships().empty());
}

// The line of a text that starts with the prefix, without its line end; empty when none does.
std::string line_starting(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
}

// The edge-case database of the tests' own fixtures, through the agent (with --verbose) and
// the three readers: every value arrives exactly or is counted, in its table's line of the
// output and in the summary; what Access cannot hold is named with the reason, in the output
// and the log, which also has the level-2 lines that name each mapping.
TEST_F(AgentFidelity, EdgeCaseDatabaseArrivesExactlyOrCountedAndNamed) {
    REQUIRE_SERVER();
    const std::string source = create_database("edge", read_file(source_dir() / "tests/agent/edge_cases.sql"));
    const auto mdb = dir() / "edge.mdb";
    const auto log = dir() / "edge.log";
    auto profile = write_profile("edge.vkp", connection(), {{source, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string(), "--verbose"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // One line per table with something to say, every item with its reason.
    const run_output out = split_summary(r.out);
    const std::string logged = read_file(log);
    struct expected_line {
        const char* table;
        const char* text;
    };
    const expected_line lines[] = {
        {"wide_decimals", "column too_wide: 1 values rounded to a Double (more digits than Access's Decimal holds)"},
        {"times",
         "column dt: 2 times rounded to the millisecond; column ts: 1 times rounded to the millisecond; column d: 2 "
         "dates left empty (before the year 100, or a zero or impossible date)"},
        {"defaults",
         "default of column expression (concat('x','y')): Access cannot evaluate it; FULLTEXT index ft_body: "
         "Access has no full-text index"},
    };
    for (const expected_line& line : lines) {
        const std::string text = std::string("Table ") + line.table + ": " + line.text;
        EXPECT_NE(out.body.find(text + "\n"), std::string::npos) << text << " in\n" << r.out;
        EXPECT_NE(logged.find(text), std::string::npos) << text;
    }
    for (const char* quiet : {"Table nul_texts:", "Table bits:", "Table children:", "Table numbered:"})
        EXPECT_EQ(out.body.find(quiet), std::string::npos) << quiet << " in\n" << r.out;
    EXPECT_NE(out.body.find("Relationships: 2 enforced, 0 not enforced, 0 left out\n"
                            "Left out: foreign key fk_update of table children: ON UPDATE SET NULL, Access has no "
                            "such rule\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(out.summary.at("Values left empty (dates Access cannot hold)"), "2");
    EXPECT_EQ(out.summary.at("Values rounded (to what Access holds)"), "4");
    EXPECT_EQ(out.summary.at("Items Access cannot hold, left out (indexes, relationships, expressions)"), "3");
    // The level-2 lines are in the log only with --verbose.
    for (const char* trace : {"Column 'with_null' of table 'bits' is a BIT(1) that holds NULL",
                              "Column 'fits' of table 'wide_decimals' is DECIMAL(65,30), wider than 28 digits, but "
                              "every value fits DECIMAL(28,10)",
                              "Column 'id' of view 'numbered' comes from an auto-increment column"})
        EXPECT_NE(logged.find(trace), std::string::npos) << trace;

    // Values, by two readers: exact but for the counted ones.
    const std::string db = quote_name(source) + ".";
    auto rows = [&](const std::string& table) { return sql().query("SELECT * FROM " + db + table + " ORDER BY id"); };
    for (auto reader : {mdb_reader_json, read_with_our_reader}) {
        const bool mdb_reader = reader == mdb_reader_json;
        SCOPED_TRACE(mdb_reader ? "mdb-reader" : "our reader");
        json_value dump = reader(mdb);
        for (const char* table : {"nul_texts", "bits", "defaults", "parents", "children", "numbered"})
            expect_rows_by_key(rows(table), dump, {table});
        // mdb-reader adds a time to a day before 1899-12-30 forward, against Access's rule
        // (the time counts away from day 0): those two are read by our reader only.
        expect_rows_by_key(rows("times"), dump, {"times"},
                           mdb_reader ? std::set<std::string>{"dn@1", "dt@3"} : std::set<std::string>{});
        expect_rows_by_key(rows("wide_decimals"), dump, {"wide_decimals"}, {"too_wide@1"});
        const json_value* wide = find_table(dump, "wide_decimals");
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::strtod((*wide)["rows"][0]["too_wide"].text.c_str(), nullptr), 1e35);
    }

    // The third reader, mdbtools: a C program, it prints a text up to its first NUL character;
    // it prints no date before 1900.
    const reader_result tools = read_with_mdbtools(mdb);
    ASSERT_TRUE(tools.ok) << tools.error;
    struct tools_case {
        const char* table;
        const char* column;
        std::size_t row;
        std::optional<std::string> value;
    };
    const tools_case cases[] = {
        {"nul_texts", "k", 0, "a"},      {"nul_texts", "memo", 0, std::string(5000, 'x')},
        {"nul_texts", "k", 2, "abc"},    {"bits", "with_null", 0, std::nullopt},
        {"bits", "with_null", 1, "1"},   {"wide_decimals", "fits", 1, "-123456789012345678.5000000000"},
        {"times", "d", 0, std::nullopt}, {"times", "dt", 1, "2024-01-01 10:00:00"},
    };
    for (const tools_case& c : cases) {
        const reader_table* table = tools.table(c.table);
        ASSERT_NE(table, nullptr) << c.table;
        const int column = table->column_index(c.column);
        ASSERT_GE(column, 0) << c.column;
        ASSERT_GT(table->rows.size(), c.row) << c.table;
        EXPECT_EQ(table->rows[c.row][std::size_t(column)], c.value) << c.table << "." << c.column << " row " << c.row;
    }

    // Fields, defaults and relationships as our engine reads them back.
    const std::string schema = run_command(shell_quote((agent_path().parent_path() / "mdbdump").string()) +
                                           " --schema-only " + shell_quote(mdb.string()))
                                   .out;
    struct field_case {
        const char* prefix;  // "  name\tType"
        const char* rest;    // what follows the type's size, to the line end
    };
    const field_case fields[] = {
        {"  with_null\tByte", ""},
        {"  without_null\tYes/No", ""},
        {"  fits\tDecimal(28,10)", ""},
        {"  too_wide\tDouble", ""},
        {"  dn\tDate/Time", " REQUIRED"},
        {"  empty_text\tText", " DEFAULT \"\""},
        {"  quotes\tText", " DEFAULT \"say \"\"hi\"\"\""},
        {"  both_quotes\tText", " DEFAULT \"it's \"\"x\"\"\""},
        {"  memo_empty\tMemo", " DEFAULT \"\""},
        {"  memo_text\tMemo", " DEFAULT \"abc\""},
        {"  expression\tText", ""},
        {"  like_expression\tText", " DEFAULT \"concat('x','y')\""},
        {"  word_null\tText", " DEFAULT \"NULL\""},
        {"  no_default\tText", ""},
        {"  amount\tLong Integer", " DEFAULT 7"},
        {"  stamp\tDate/Time", " DEFAULT Now()"},
    };
    for (const field_case& f : fields) {
        std::string line = line_starting(schema, f.prefix);
        ASSERT_FALSE(line.empty()) << f.prefix << " in\n" << schema;
        line.erase(0, std::strlen(f.prefix));
        if (!line.empty() && line.front() == '(') line.erase(0, line.find(')') + 1);
        EXPECT_EQ(line, f.rest) << f.prefix;
    }
    // The view's key column: NOT NULL as in the view, no auto-number, no default.
    const std::size_t view = schema.find("TABLE numbered");
    ASSERT_NE(view, std::string::npos) << schema;
    EXPECT_EQ(line_starting(schema.substr(view), "  id\t"), "  id\tLong Integer REQUIRED");
    EXPECT_NE(schema.find("children (on_delete) -> parents (id) ENFORCED DELETES SET NULL\n"), std::string::npos)
        << schema;
    EXPECT_NE(schema.find("children (on_update) -> parents (id) ENFORCED\n"), std::string::npos) << schema;
    // mdbtools reads both relationships as enforced constraints.
    const std::string tools_schema = run_command("mdb-schema " + shell_quote(mdb.string()) + " postgres").out;
    EXPECT_NE(tools_schema.find("FOREIGN KEY (\"on_delete\") REFERENCES \"parents\"(\"id\")"), std::string::npos)
        << tools_schema;
}

}  // namespace
}  // namespace vkp::test

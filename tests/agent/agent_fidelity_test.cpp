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

#include <mysql.h>

#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "our_reader.hpp"
#include "value_compare.hpp"

namespace vkp::test {
namespace {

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
// the tables.
void expect_rows_by_key(const sql_result& source, const json_value& dump, const std::vector<std::string>& tables) {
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

    for (auto reader : {read_with_mdb_reader, read_with_our_reader}) {
        SCOPED_TRACE(reader == read_with_mdb_reader ? "mdb-reader" : "our reader");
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
    json_value columns = read_with_mdb_reader(mdb);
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
    expect_rows_by_key(wide, read_with_mdb_reader(bare), {"wide", "wide_2"});
    EXPECT_EQ(bare_run.out.find("Relationships"), std::string::npos) << bare_run.out;
    EXPECT_TRUE(jet::database::open(bare, true)->relationships().empty());
}

}  // namespace
}  // namespace vkp::test

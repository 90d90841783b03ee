// Conversions into the Access 2007+ formats: an .accdb destination (Access 2010 unless the
// profile's format= names another) holds what the .mdb of the same source holds, to our reader,
// mdb-reader and mdbtools alike; a format that does not fit the destination's name is refused
// before anything is written, and the run goes on with the next database.
#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "jet/date_time_ext.hpp"
#include "jet/index_access.hpp"
#include "our_reader.hpp"

namespace vkp::test {
namespace {

const char* const shop_script = R"sql(
CREATE TABLE people (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL, born DATE,
  score DOUBLE, amount DECIMAL(12,2), note TEXT, photo BLOB, UNIQUE KEY (name)) ENGINE=InnoDB;
CREATE TABLE visits (id INT NOT NULL PRIMARY KEY, person INT NOT NULL, at DATETIME NOT NULL, city VARCHAR(30),
  KEY (city), KEY (person, at), CONSTRAINT fk_person FOREIGN KEY (person) REFERENCES people (id)) ENGINE=InnoDB;
INSERT INTO people (name, born, score, amount, note, photo) VALUES
  ('Zoë', '1974-09-21', 1.5, 1234.56, 'first', x'00FF10'),
  ('Łukasz', NULL, -2.25, NULL, REPEAT('long text ', 900), NULL),
  ('zebra 🦓', '2001-01-01', 0, 0.01, '', x''),
  ('Émile', '1899-12-30', NULL, -99.99, NULL, NULL),
  ('ärger', '2024-02-29', 1e300, 7, 'ä', x'41');
INSERT INTO visits SELECT seq, 1 + seq % 5, TIMESTAMP('2024-01-01') + INTERVAL seq HOUR,
  ELT(1 + seq % 5, 'Ödenburg', 'oslo', 'Oslo ', 'Zürich', NULL) FROM seq_1_to_700;
)sql";

// The JSON text of a value, members in document order.
std::string json_text(const json_value& v) {
    switch (v.type) {
    case json_value::kind::null: return "null";
    case json_value::kind::boolean: return v.boolean ? "true" : "false";
    case json_value::kind::number: return v.text;
    case json_value::kind::string: return "\"" + v.text + "\"";
    case json_value::kind::array: {
        std::string out = "[";
        for (const auto& item : v.items) out += json_text(item) + ",";
        return out + "]";
    }
    case json_value::kind::object: {
        std::string out = "{";
        for (const auto& [name, value] : v.members) out += name + ":" + json_text(value) + ",";
        return out + "}";
    }
    }
    return {};
}

std::string relationships_of(const std::filesystem::path& file) {
    std::string out;
    for (const auto& r : jet::database::open(file, true)->relationships()) {
        out += r.name + ": " + r.table + " -> " + r.referenced_table + " grbit " + std::to_string(r.flags) + " (";
        for (std::size_t k = 0; k < r.columns.size(); ++k) out += r.columns[k] + "=" + r.referenced_columns[k] + ",";
        out += ")\n";
    }
    return out;
}

// What mdbtools reads: the schema with its indexes and relationships, and every table's rows.
std::string mdbtools_view(const std::filesystem::path& file) {
    const std::string name = shell_quote(file.string());
    std::string out = run_command("mdb-schema --indexes --relations " + name + " postgres 2>&1").out;
    for (const char* table : {"people", "visits"})
        out += run_command("mdb-export -b hex " + name + " " + table + " 2>&1").out;
    return out;
}

using AgentAccdb = agent_test;

TEST_F(AgentAccdb, EveryFormatHoldsWhatTheMdbHolds) {
    REQUIRE_SERVER();
    const std::string source = create_database("accdb", shop_script);
    const auto mdb = dir() / "shop.mdb";
    const struct {
        const char* file;
        const char* format;
        const char* version;  // as mdb-ver names it
    } outputs[] = {{"shop.mdb", "", "JET4"},
                   {"shop.accdb", "", "ACE14"},
                   {"shop-2007.accdb", "2007", "ACE12"},
                   {"shop-2016.ACCDB", "2016", "ACE16"},
                   {"shop-2019.accdb", "2019", "ACE17"}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.file);
        const auto file = dir() / o.file;
        auto profile = write_profile("shop.vkp", connection(), {{source, file.string(), "no", "no", o.format}});
        child_result r = run_agent({"--profile=" + profile.string()});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Relationships: 1 enforced, 0 not enforced, 0 left out\n"), std::string::npos) << r.out;
        EXPECT_EQ(run_command("mdb-ver " + shell_quote(file.string())).out, std::string(o.version) + "\n");
        if (file == mdb) continue;
        EXPECT_EQ(json_text(read_with_our_reader(file)), json_text(read_with_our_reader(mdb)));
        EXPECT_EQ(json_text(read_with_mdb_reader(file)), json_text(read_with_mdb_reader(mdb)));
        EXPECT_EQ(mdbtools_view(file), mdbtools_view(mdb));
        EXPECT_EQ(relationships_of(file), relationships_of(mdb));
    }
    EXPECT_NE(relationships_of(mdb), "");
}

// From Access 2016 on BIGINT becomes Large Number with every value exact; an auto-increment key
// whose values fit 32 bits stays an AutoNumber, a BIGINT UNSIGNED with values beyond 64 bits
// signed stays an exact Decimal. Access 2010 keeps today's mapping.
TEST_F(AgentAccdb, BigintsBecomeLargeNumbersFrom2016On) {
    REQUIRE_SERVER();
    const std::string source = create_database("bigints", R"sql(
CREATE TABLE nums (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, big BIGINT, small BIGINT NOT NULL,
  ubig BIGINT UNSIGNED, huge BIGINT UNSIGNED, KEY (big));
INSERT INTO nums (big, small, ubig, huge) VALUES (9223372036854775807, 1, 0, 18446744073709551615),
  (-9223372036854775808, -2, 9223372036854775807, 1), (NULL, 3, NULL, NULL);
)sql");
    const struct {
        const char* file;
        const char* format;
        const char* types;  // of id, big, small, ubig, huge as mdb-reader names them
    } outputs[] = {{"nums-2010.accdb", "", "long numeric long numeric numeric "},
                   {"nums-2016.accdb", "2016", "long bigint bigint bigint numeric "},
                   {"nums-2019.accdb", "2019", "long bigint bigint bigint numeric "}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.file);
        const auto file = dir() / o.file;
        auto profile = write_profile("nums.vkp", connection(), {{source, file.string(), "no", "no", o.format}});
        child_result r = run_agent({"--profile=" + profile.string()});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        json_value dump = read_with_mdb_reader(file);
        const json_value& table = dump["tables"][0];
        std::string types;
        for (const auto& c : table["columns"].items) types += c["type"].text + " ";
        EXPECT_EQ(types, o.types);
        EXPECT_TRUE(table["columns"][0]["autoLong"].boolean);
        ASSERT_EQ(table["rows"].size(), 3u);
        EXPECT_EQ(table["rows"][0]["big"].text, "9223372036854775807");
        EXPECT_EQ(table["rows"][1]["big"].text, "-9223372036854775808");
        EXPECT_EQ(table["rows"][1]["ubig"].text, "9223372036854775807");
        EXPECT_TRUE(table["rows"][2]["big"].is_null());
        json_value ours = read_with_our_reader(file);
        EXPECT_EQ(ours["tables"][0]["rows"][0]["huge"].text, "18446744073709551615");
    }
}

// Moments at the edges of what MySQL and Access hold: microseconds, milliseconds, the years 1
// to 99 and 9999, the day zero of Access's dates, NULL; and a key of microseconds apart.
const char* const moments_script = R"sql(
CREATE TABLE moments (id INT PRIMARY KEY, at DATETIME(6), ts TIMESTAMP(3) NULL DEFAULT NULL, d DATE, dt DATETIME);
INSERT INTO moments VALUES
  (1, '0001-01-01 00:00:00', '2000-01-01 00:00:00.001', '0001-01-01', '0001-01-01 00:00:00'),
  (2, '0099-12-31 23:59:59.999999', NULL, '0099-12-31', '0099-12-31 23:59:59'),
  (3, '9999-12-31 23:59:59.999999', '2024-02-29 12:34:56.789', '9999-12-31', '9999-12-31 23:59:59'),
  (4, '2024-02-29 12:34:56.000001', '2030-06-15 00:00:00.5', '1970-01-01', '1899-12-30 00:00:00'),
  (5, NULL, NULL, NULL, NULL);
CREATE TABLE ticks (at DATETIME(6) NOT NULL PRIMARY KEY, n INT NOT NULL);
INSERT INTO ticks SELECT TIMESTAMP('2024-01-01') + INTERVAL (seq * 7919 % 3000) MICROSECOND, seq FROM seq_1_to_3000;
)sql";

// The values of table `moments` in a reader's JSON, row by row: "id: at | ts | d | dt".
std::string moment_rows(const json_value& dump) {
    std::string out;
    for (const auto& table : dump["tables"].items) {
        if (table["name"].text != "moments") continue;
        for (const auto& row : table["rows"].items) {
            out += row["id"].text + ":";
            for (const char* column : {"at", "ts", "d", "dt"})
                out += std::string(" ") + (row[column].is_null() ? "null" : row[column].text) + " |";
            out += "\n";
        }
    }
    return out;
}

// In the Access 2019 format DATETIME(6) and TIMESTAMP(3) columns, and the DATE and DATETIME
// columns holding dates before the year 100, become Date/Time Extended with every value exact
// to our reader and mdb-reader (mdbtools 1.0 reads their rows but not the type); the key of
// microseconds sorts as the moments. Access 2016 and the .mdb keep today's Date/Time: fractions
// rounded to the millisecond and the years before 100 left empty, both counted.
TEST_F(AgentAccdb, MomentsAreExactInTheAccess2019Format) {
    REQUIRE_SERVER();
    const std::string source = create_database("moments", moments_script);
    const auto convert = [&](const std::string& name, const std::string& format, std::vector<std::string> more = {}) {
        const auto file = dir() / name;
        auto profile =
            write_profile("moments.vkp", connection(), {{source, file.string(), "no", "no", format, std::move(more)}});
        child_result r = run_agent({"--profile=" + profile.string()});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return std::pair{file, r.out};
    };

    const auto [exact, exact_out] = convert("moments.accdb", "2019");
    EXPECT_EQ(exact_out.find("Table moments:"), std::string::npos) << exact_out;
    EXPECT_EQ(moment_rows(read_with_our_reader(exact)),
              "1: 0001-01-01 00:00:00.0000000 | 2000-01-01 00:00:00.0010000 | 0001-01-01 00:00:00.0000000 |"
              " 0001-01-01 00:00:00.0000000 |\n"
              "2: 0099-12-31 23:59:59.9999990 | null | 0099-12-31 00:00:00.0000000 | 0099-12-31 23:59:59.0000000 |\n"
              "3: 9999-12-31 23:59:59.9999990 | 2024-02-29 12:34:56.7890000 | 9999-12-31 00:00:00.0000000 |"
              " 9999-12-31 23:59:59.0000000 |\n"
              "4: 2024-02-29 12:34:56.0000010 | 2030-06-15 00:00:00.5000000 | 1970-01-01 00:00:00.0000000 |"
              " 1899-12-30 00:00:00.0000000 |\n"
              "5: null | null | null | null |\n");
    const json_value node = read_with_mdb_reader(exact);
    for (const auto& column : node["tables"][0]["columns"].items) {
        if (column["name"].text != "id") {
            EXPECT_EQ(column["type"].text, "datetimextended") << column["name"].text;
        }
    }
    EXPECT_EQ(
        moment_rows(node),
        "1: 0001.01.01 00:00:00.000000000 | 2000.01.01 00:00:00.001000000 | 0001.01.01 00:00:00.000000000 |"
        " 0001.01.01 00:00:00.000000000 |\n"
        "2: 0099.12.31 23:59:59.999999000 | null | 0099.12.31 00:00:00.000000000 | 0099.12.31 23:59:59.000000000 |\n"
        "3: 9999.12.31 23:59:59.999999000 | 2024.02.29 12:34:56.789000000 | 9999.12.31 00:00:00.000000000 |"
        " 9999.12.31 23:59:59.000000000 |\n"
        "4: 2024.02.29 12:34:56.000001000 | 2030.06.15 00:00:00.500000000 | 1970.01.01 00:00:00.000000000 |"
        " 1899.12.30 00:00:00.000000000 |\n"
        "5: null | null | null | null |\n");
    // mdbtools 1.0 knows no Date/Time Extended: it reads every row, the ids, and no moment.
    EXPECT_EQ(run_command("mdb-export " + shell_quote(exact.string()) + " moments").out,
              "id,at,ts,d,dt\n1,,,,\n2,,,,\n3,,,,\n4,,,,\n5,,,,\n");

    // The primary key's tree holds the 3000 moments a microsecond apart in their order, each
    // found by its own key.
    auto db = jet::database::open(exact, true);
    jet::table* ticks = db->find_table("ticks");
    ASSERT_NE(ticks, nullptr);
    const jet::index_def* primary = nullptr;
    for (const auto& index : ticks->def().indexes)
        if (index.primary) primary = &index;
    ASSERT_NE(primary, nullptr);
    const jet::index_reader tree = jet::open_index_reader(*ticks, primary->name);
    std::vector<uint32_t> in_order;
    tree.walk([&](const jet::index_entry& entry) {
        in_order.push_back(entry.page << 8 | entry.row);
        return true;
    });
    ASSERT_EQ(in_order.size(), 3000u);
    const int64_t first = jet::date_time_ext_ticks(2024, 1, 1, 0);
    for (int64_t k = 0; k < 3000; ++k) {
        const jet::value_ref moment[] = {jet::value_ref::of_date_ext(first + 10 * k)};
        const std::vector<uint32_t> found = tree.find(jet::lookup_key(ticks->def(), *primary, moment));
        ASSERT_EQ(found.size(), 1u) << k;
        EXPECT_EQ(found[0], in_order[std::size_t(k)]) << k;
    }

    // Today's Date/Time in the 2016 format and the .mdb, the same values in both. (There the
    // key of microseconds would hold moments rounded to the same millisecond twice.)
    const auto [large, large_out] = convert("moments-2016.accdb", "2016", {"tables=moments"});
    const auto [mdb, mdb_out] = convert("moments.mdb", "", {"tables=moments"});
    const std::string notes =
        "Table moments: column at: 2 dates left empty (before the year 100, or a zero or impossible date); column "
        "at: 2 times rounded to the millisecond; column d: 2 dates left empty (before the year 100, or a zero or "
        "impossible date); column dt: 2 dates left empty (before the year 100, or a zero or impossible date)\n";
    EXPECT_NE(large_out.find(notes), std::string::npos) << large_out;
    EXPECT_NE(mdb_out.find(notes), std::string::npos) << mdb_out;
    EXPECT_EQ(
        moment_rows(read_with_our_reader(mdb)),
        "1: null | 2000-01-01 00:00:00.001 | null | null |\n"
        "2: null | null | null | null |\n"
        "3: 9999-12-31 23:59:59.000 | 2024-02-29 12:34:56.789 | 9999-12-31 00:00:00.000 | 9999-12-31 23:59:59.000 |\n"
        "4: 2024-02-29 12:34:56.000 | 2030-06-15 00:00:00.500 | 1970-01-01 00:00:00.000 | 1899-12-30 00:00:00.000 |\n"
        "5: null | null | null | null |\n");
    EXPECT_EQ(moment_rows(read_with_our_reader(large)), moment_rows(read_with_our_reader(mdb)));
    EXPECT_EQ(moment_rows(read_with_mdb_reader(large)), moment_rows(read_with_mdb_reader(mdb)));
}

TEST_F(AgentAccdb, AFormatThatDoesNotFitTheNameIsRefusedBeforeAnythingIsWritten) {
    REQUIRE_SERVER();
    const std::string first = create_database("a_misfit", "CREATE TABLE t (id INT PRIMARY KEY);");
    const std::string second =
        create_database("b_fits", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1);");
    const auto misfit = dir() / "misfit.mdb";
    const auto fits = dir() / "fits.accdb";
    auto profile = write_profile("misfit.vkp", connection(),
                                 {{first, misfit.string(), "no", "no", "2016"}, {second, fits.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("The Access 2016 format (format=2016) is written to .accdb files, not to " + misfit.string() +
                         ".\nPlease name the destination .accdb or choose format 2000."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(split_summary(r.out).summary["Summary"], "1 databases converted, 1 failed");
    EXPECT_FALSE(std::filesystem::exists(misfit));
    EXPECT_FALSE(std::filesystem::exists(dir() / "misfit.partial.mdb"));
    EXPECT_EQ(run_command("mdb-ver " + shell_quote(fits.string())).out, "ACE14\n");
}

}  // namespace
}  // namespace vkp::test

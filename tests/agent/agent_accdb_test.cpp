// Conversions into the Access 2007+ formats: an .accdb destination (Access 2010 unless the
// profile's format= names another) holds what the .mdb of the same source holds, to our reader,
// mdb-reader and mdbtools alike; a format that does not fit the destination's name is refused
// before anything is written, and the run goes on with the next database.
#include "agent_fixture.hpp"
#include "jet/database.hpp"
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

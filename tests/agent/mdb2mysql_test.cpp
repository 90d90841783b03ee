// mdb2mysql end to end: a MySQL database through VKPAGENT into an .mdb and back through
// mdb2mysql into a new database (compared with SQL on the server), every Access-made fixture
// into MySQL (compared with what mdbtools and mdb-reader read from the file), and bad input.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "agent_fixture.hpp"
#include "support/fixture_retype.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {

namespace {

std::filesystem::path mdb2mysql_path() { return binary_dir() / "mdb2mysql"; }

class Mdb2Mysql : public agent_test {
protected:
    void SetUp() override {
        agent_test::SetUp();
        ASSERT_TRUE(std::filesystem::exists(mdb2mysql_path())) << "build mdb2mysql first";
    }

    // An option file with the test server's account; extra lines are appended to [client].
    std::string option_file(const std::string& extra = {}) {
        const auto path = dir() / "client.cnf";
        write_file(path, "[client]\nhost=" + server().host + "\nport=" + std::to_string(server().port) +
                             "\nuser=" + server().user + "\npassword=" + server().password + "\n" + extra);
        ::chmod(path.c_str(), 0600);
        return path.string();
    }

    child_result run_mdb2mysql(std::vector<std::string> args, child_options options = {}) {
        args.insert(args.begin(), mdb2mysql_path().string());
        options.env.emplace("HOME", dir().string());
        return run_child(args, options);
    }

    std::string scalar(const std::string& statement) {
        sql_result r = sql().query(statement);
        if (r.rows.empty() || r.rows[0].empty() || !r.rows[0][0].value) return "NULL";
        return *r.rows[0][0].value;
    }

    // "P:a,b", "U:c", "I:d" for each index of a table.
    std::set<std::string> index_shapes(const std::string& database, const std::string& table) {
        sql_result r = sql().query(
            "SELECT CONCAT(IF(INDEX_NAME = 'PRIMARY', 'P', IF(NON_UNIQUE = 0, 'U', 'I')), ':', "
            "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX)) FROM information_schema.STATISTICS "
            "WHERE TABLE_SCHEMA = '" +
            database + "' AND TABLE_NAME = '" + table + "' GROUP BY INDEX_NAME");
        std::set<std::string> shapes;
        for (const auto& row : r.rows) shapes.insert(row[0].value.value_or("?"));
        return shapes;
    }
};

// The source: every column kind the agent maps, NULLs, zero dates, emoji, binary with NUL
// bytes, exact BIGINT and DECIMAL, BIT, defaults, unique and ordinary indexes.
const char* const round_trip_script = R"sql(
SET SESSION sql_mode = '';
CREATE TABLE kinds (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  c_tiny TINYINT, c_small SMALLINT, c_medium MEDIUMINT, c_int INT, c_uint INT UNSIGNED,
  c_big BIGINT, c_ubig BIGINT UNSIGNED, c_money DECIMAL(12,2), c_wide DECIMAL(20,6),
  c_float FLOAT, c_double DOUBLE, c_date DATE, c_datetime DATETIME, c_stamp TIMESTAMP NULL DEFAULT NULL,
  c_time TIME, c_year YEAR, c_char CHAR(10), c_varchar VARCHAR(255), c_text TEXT,
  c_blob BLOB, c_varbinary VARBINARY(16), c_binary BINARY(4), c_enum ENUM('red','green','blue'),
  c_set SET('a','b','c'), c_bit BIT(1), c_code VARCHAR(12),
  UNIQUE KEY uq_code (c_code), KEY ix_name (c_varchar(40), c_int)
);
INSERT INTO kinds VALUES
 (1, -128, -32768, -8388608, -2147483648, 4294967295, -9223372036854775808, 18446744073709551615,
  -1234567890.12, 12345678901234.123456, -3.5, 2.718281828459045, '1000-01-01', '1999-12-31 23:59:59',
  '2038-01-19 03:14:07', '-838:59:59', 1901, 'a', 'Zoë 🍕 Łódź 山田', 'it''s "q" \\ back\nline',
  UNHEX('00FF00FE0000'), UNHEX('000102'), UNHEX('00000001'), 'red', 'a,c', b'1', 'A-1'),
 (2, 127, 32767, 8388607, 2147483647, 0, 9007199254740993, 9007199254740993,
  0.01, -0.000001, 0.1, -1e300, '9999-12-31', '2024-02-29 12:34:56', '1970-01-02 00:00:01',
  '12:30:00', 2155, '', '', '', '', '', UNHEX('FFFFFFFF'), 'blue', '', b'0', NULL),
 (3, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, '0000-00-00', '0000-00-00 00:00:00', NULL, '00:00:00', 2000,
  'x', 'emoji 🎉🎉', 'ünïcödé', NULL, NULL, NULL, 'green', 'a,b,c', NULL, NULL),
 (7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'Z');
CREATE TABLE customers (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  email VARCHAR(120) NOT NULL,
  credit DECIMAL(12,2) NOT NULL DEFAULT 1000.00,
  created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY uq_email (email)
);
INSERT INTO customers (email, credit, created_at) VALUES
 ('zoe@example.com', 10.5, '2020-01-01 10:00:00'), ('yamada@example.jp', 0, '2021-06-30 23:59:59');
CREATE TABLE order_lines (
  order_id BIGINT NOT NULL, line_no SMALLINT NOT NULL, unit_price DECIMAL(12,2) NOT NULL,
  PRIMARY KEY (order_id, line_no)
);
INSERT INTO order_lines VALUES (9007199254740993, 1, 9.99), (9007199254740993, 2, 0.01), (1, 1, 100);
)sql";

// How a source column compares with its copy after the documented type mapping.
std::string same_value(const std::string& column, const std::string& data_type) {
    const std::string a = "a." + quote_name(column), b = "b." + quote_name(column);
    if (data_type == "float") return "CAST(" + b + " AS FLOAT) <=> " + a;
    // A Yes/No field has no null: a null bit arrives as 0.
    if (data_type == "bit") return "(" + a + " <=> " + b + " OR (" + a + " IS NULL AND " + b + " = 0))";
    if (data_type == "date" || data_type == "datetime" || data_type == "timestamp")
        return "(" + a + " <=> " + b + " OR (" + b + " IS NULL AND CAST(" + a + " AS CHAR) LIKE '0000-00-00%'))";
    if (data_type == "time" || data_type == "enum" || data_type == "set" || data_type == "char" ||
        data_type == "varchar" || data_type == "text")
        return "BINARY CAST(" + a + " AS CHAR) <=> BINARY " + b;
    return a + " <=> " + b;
}

}  // namespace

TEST_F(Mdb2Mysql, RoundTripThroughAccessKeepsRowsKeysAndAutoNumbers) {
    REQUIRE_SERVER();
    const std::string source = create_database("rt_src", round_trip_script);
    const std::string back = database_name("rt_back");
    const auto mdb = dir() / "round.mdb";
    const auto profile = write_profile("round.vkp", connection(), {{source, mdb.string()}});
    child_result agent = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(agent.exit_code, 0) << agent.out << agent.err;

    child_result r = run_mdb2mysql({"--defaults-file=" + option_file(), mdb.string(), back});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Copying table kinds (4 records)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Copied 3 of 3 tables (9 records) into " + back + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    for (const std::string table : {"kinds", "customers", "order_lines"}) {
        SCOPED_TRACE(table);
        const std::string a = quote_name(source) + "." + quote_name(table);
        const std::string b = quote_name(back) + "." + quote_name(table);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + b), scalar("SELECT COUNT(*) FROM " + a));
        sql_result columns =
            sql().query("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                        source + "' AND TABLE_NAME = '" + table + "' ORDER BY ORDINAL_POSITION");
        sql_result keys = sql().query("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                                      source + "' AND TABLE_NAME = '" + table + "' AND INDEX_NAME = 'PRIMARY'");
        std::string join;
        for (const auto& key : keys.rows)
            join += std::string(join.empty() ? "" : " AND ") + "a." + quote_name(*key[0].value) + " = b." +
                    quote_name(*key[0].value);
        for (const auto& column : columns.rows) {
            const std::string name = *column[0].value;
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + a + " a LEFT JOIN " + b + " b ON " + join + " WHERE NOT (" +
                             same_value(name, *column[1].value) + ")"),
                      "0")
                << "values of column " << name << " differ";
        }
        EXPECT_EQ(index_shapes(back, table), index_shapes(source, table));
        const std::string next = "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = '";
        EXPECT_EQ(scalar(next + back + "' AND TABLE_NAME = '" + table + "'"),
                  scalar(next + source + "' AND TABLE_NAME = '" + table + "'"));
    }
    // Access's Now() comes back as CURRENT_TIMESTAMP.
    EXPECT_EQ(scalar("SELECT LOWER(COLUMN_DEFAULT) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + back +
                     "' AND TABLE_NAME = 'customers' AND COLUMN_NAME = 'created_at'"),
              "current_timestamp()");
    // The emoji arrived as such, not as question marks.
    EXPECT_EQ(scalar("SELECT HEX(c_varchar) FROM " + quote_name(back) + ".kinds WHERE id = 3"),
              scalar("SELECT HEX(c_varchar) FROM " + quote_name(source) + ".kinds WHERE id = 3"));
}

namespace {

// Keys, foreign keys (every rule Access has, an index the key shares with the user's, a key on
// the start of a primary key, one the rows do not satisfy), defaults of every kind.
const char* const schema_script = R"sql(
SET SESSION sql_mode = '';
CREATE TABLE people (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(40) NOT NULL DEFAULT '',
  nick VARCHAR(20) DEFAULT 'it''s',
  title VARCHAR(20) DEFAULT 'say "hi"',
  since DATE DEFAULT '2000-01-31',
  seen DATETIME DEFAULT '2001-02-03 04:05:06',
  score DOUBLE DEFAULT 1.5,
  PRIMARY KEY (id),
  UNIQUE KEY uq_name (name),
  KEY ix_nick (nick)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE orders (
  id INT NOT NULL,
  person_id INT DEFAULT NULL,
  helper_id INT DEFAULT NULL,
  note VARCHAR(30) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY idx_fk_person (person_id),
  KEY fk_orders_helper (helper_id),
  CONSTRAINT fk_orders_person FOREIGN KEY (person_id) REFERENCES people (id) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT fk_orders_helper FOREIGN KEY (helper_id) REFERENCES people (id) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE order_items (
  order_id INT NOT NULL,
  line_no INT NOT NULL,
  qty INT NOT NULL DEFAULT 1,
  PRIMARY KEY (order_id, line_no),
  CONSTRAINT fk_items_order FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
SET foreign_key_checks = 0;
CREATE TABLE orphans (
  id INT NOT NULL,
  person_id INT DEFAULT NULL,
  PRIMARY KEY (id),
  KEY fk_orphans_person (person_id),
  CONSTRAINT fk_orphans_person FOREIGN KEY (person_id) REFERENCES people (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO orphans VALUES (1, 999);
SET foreign_key_checks = 1;
INSERT INTO people (name, nick, since, seen, score) VALUES
  ('Zoë', 'z', '1999-12-31', '2020-01-01 23:59:59', 2.25), ('', NULL, NULL, NULL, NULL);
INSERT INTO orders VALUES (1, 1, 2, 'first'), (2, NULL, NULL, NULL);
INSERT INTO order_items VALUES (1, 1, 3), (1, 2, 1), (2, 1, 7);
)sql";

// SHOW CREATE TABLE as a set of lines, after the type changes the README lists (a DATE comes
// back as DATETIME) and with what the way back cannot keep taken out: the foreign key Access
// did not enforce (named in the output), RESTRICT written as NO ACTION.
std::multiset<std::string> create_lines(std::string text, bool source) {
    std::multiset<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (source) {
            if (line.find("CONSTRAINT `fk_orphans_person`") != std::string::npos) continue;
            for (std::size_t at; (at = line.find(" date DEFAULT '2000-01-31'")) != std::string::npos;)
                line.replace(at, 26, " datetime DEFAULT '2000-01-31 00:00:00'");
        }
        lines.insert(line);
    }
    return lines;
}

}  // namespace

TEST_F(Mdb2Mysql, RoundTripGivesBackTheSameTablesKeysForeignKeysAndDefaults) {
    REQUIRE_SERVER();
    const std::string source = create_database("rt_schema", schema_script);
    const std::string back = database_name("rt_schema_back");
    const auto mdb = dir() / "schema.mdb";
    const auto profile = write_profile("schema.vkp", connection(), {{source, mdb.string()}});
    child_result agent = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(agent.exit_code, 0) << agent.out << agent.err;

    child_result r = run_mdb2mysql({"--defaults-file=" + option_file(), mdb.string(), back});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Relationship fk_orphans_person (orphans -> people) left out: Access does not enforce it\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Copied 4 of 4 tables (8 records) into " + back +
                         "; 3 foreign keys; 1 relationships left out (not enforced in Access): fk_orphans_person\n"),
              std::string::npos)
        << r.out;
    for (const std::string table : {"people", "orders", "order_items", "orphans"}) {
        SCOPED_TRACE(table);
        auto show = [&](const std::string& database) {
            sql_result result = sql().query("SHOW CREATE TABLE " + quote_name(database) + "." + quote_name(table));
            return result.rows.empty() ? std::string() : result.rows[0][1].value.value_or("");
        };
        EXPECT_EQ(create_lines(show(back), false), create_lines(show(source), true)) << show(back);
        const std::string a = quote_name(source) + "." + quote_name(table),
                          b = quote_name(back) + "." + quote_name(table);
        // The same rows: the union of both has no row more than each.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT * FROM " + a + " UNION SELECT * FROM " + b + ") u"),
                  scalar("SELECT COUNT(*) FROM " + a));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + b), scalar("SELECT COUNT(*) FROM " + a));
    }
    // The foreign keys work: deleting a person cascades to their orders and those orders' items.
    sql().exec("DELETE FROM " + quote_name(back) + ".people WHERE id = 1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(back) + ".order_items"), "1");
}

TEST_F(Mdb2Mysql, TableWhoseFileEndsBeforeItsRecordCountIsNotCopied) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    // Table1 of this file has 3 rows, its only user table; its definition page is made to promise 5.
    std::string image = read_file(shared / "fixtures" / "access" / "autonumber-pk-V2000.mdb");
    constexpr std::size_t page = 4096, row_count = 0x10;
    int patched = 0;
    for (std::size_t at = page; at + page <= image.size(); at += page) {
        const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(image[at + offset]); };
        const auto u32 = [&](std::size_t offset) {
            return byte(offset) | byte(offset + 1) << 8 | byte(offset + 2) << 16 | byte(offset + 3) << 24;
        };
        if (byte(0) == 0x02 && byte(1) == 0x01 && u32(0x0C) == 1625 && byte(0x28) == 'N' && u32(row_count) == 3) {
            image[at + row_count] = 5;
            ++patched;
        }
    }
    ASSERT_GE(patched, 1);  // a stale copy of the page may be left in the file too
    const auto file = dir() / "short.mdb";
    write_file(file, image);
    const std::string target = database_name("short");
    child_result r = run_mdb2mysql({"--defaults-file=" + option_file(), file.string(), target});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Table Table1 not copied: the file ends after 3 of the table's 5 records"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("1 tables not copied: Table1"), std::string::npos) << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + target + "'"), "0");
}

namespace {

// A reader's value and ours in one comparable form: numbers by value, everything else as text.
std::optional<std::string> comparable(const std::optional<std::string>& value) {
    if (!value) return value;
    char* end = nullptr;
    const double number = std::strtod(value->c_str(), &end);
    if (!value->empty() && *end == '\0' && value->find_first_not_of("0123456789+-.eE") == std::string::npos) {
        char text[40];
        std::snprintf(text, sizeof text, "%.14g", number == 0 ? 0.0 : number);
        return std::string(text);
    }
    return value;
}

std::vector<std::vector<std::optional<std::string>>> sorted_rows(
    std::vector<std::vector<std::optional<std::string>>> rows) {
    for (auto& row : rows)
        for (auto& value : row) value = comparable(value);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

TEST_F(Mdb2Mysql, EveryAccessFixtureArrivesAsTheIndependentReadersReadIt) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const std::string options = "--defaults-file=" + option_file();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shared / "fixtures" / "access")) {
        if (entry.path().extension() != ".mdb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const std::string target = database_name("fx" + std::to_string(files));
        child_result r = run_mdb2mysql({options, entry.path().string(), target});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

        const reader_result tools = read_with_mdbtools(entry.path());
        ASSERT_TRUE(tools.ok) << tools.error;
        const reader_result node = read_with_mdb_reader(entry.path(), true);
        ASSERT_TRUE(node.ok) << node.error;
        for (const reader_table& table : tools.tables) {
            SCOPED_TRACE(table.name);
            const reader_table* counted = node.table(table.name);
            ASSERT_NE(counted, nullptr);
            // Each column as mdb-export prints it: dates, booleans, upper-case hex.
            sql_result columns =
                sql().query("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                            target + "' AND TABLE_NAME = '" + table.name + "' ORDER BY ORDINAL_POSITION");
            ASSERT_EQ(columns.rows.size(), table.columns.size());
            std::string select;
            for (const auto& column : columns.rows) {
                const std::string name = quote_name(*column[0].value), type = *column[1].value;
                std::string expression = name;
                if (type == "datetime") expression = "DATE_FORMAT(" + name + ", '%Y-%m-%d %H:%i:%s')";
                if (type == "bit") expression = "CAST(" + name + " AS UNSIGNED)";
                if (type == "varbinary" || type == "longblob") expression = "HEX(" + name + ")";
                select += (select.empty() ? "" : ", ") + expression;
            }
            sql_result rows =
                sql().query("SELECT " + select + " FROM " + quote_name(target) + "." + quote_name(table.name));
            std::vector<std::vector<std::optional<std::string>>> ours;
            for (const auto& row : rows.rows) {
                ours.emplace_back();
                for (const auto& cell : row) ours.back().push_back(cell.value);
            }
            EXPECT_EQ(ours.size(), table.rows.size());
            EXPECT_EQ(ours.size(), counted->rows.size());
            EXPECT_EQ(ours.size(), static_cast<std::size_t>(std::stoul(scalar(
                                       "SELECT COUNT(*) FROM " + quote_name(target) + "." + quote_name(table.name)))));
            // The CSV reading of mdb-export output can give a trailing null cell too many.
            auto theirs = table.rows;
            for (auto& row : theirs)
                while (row.size() > table.columns.size() && !row.back()) row.pop_back();
            EXPECT_EQ(sorted_rows(ours), sorted_rows(theirs));
        }
        // Every enforced relationship between user tables, as MSysRelationships holds it (read by
        // mdb-export), is a foreign key with Access's rules; no other foreign key is there.
        const command_result exported =
            run_command("mdb-export -Q -d '|' " + shell_quote(entry.path().string()) + " MSysRelationships");
        ASSERT_EQ(exported.status, 0) << exported.out;
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(exported.out);
        for (std::string line; std::getline(lines, line);) {
            rows.emplace_back();
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '|');) rows.back().push_back(cell);
            rows.back().resize(8);
        }
        ASSERT_FALSE(rows.empty());
        const std::vector<std::string> header = rows.front();
        rows.erase(rows.begin());
        const auto at = [&](const std::vector<std::string>& row, const char* column) {
            return row.at(static_cast<std::size_t>(std::find(header.begin(), header.end(), column) - header.begin()));
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return std::stoi(at(a, "icolumn")) < std::stoi(at(b, "icolumn"));
        });
        std::map<std::string, std::string> expected;
        std::map<std::string, std::pair<std::string, std::string>> pairs;
        for (const auto& row : rows) {
            const std::string name = at(row, "szRelationship");
            if (!tools.table(at(row, "szObject")) || !tools.table(at(row, "szReferencedObject"))) continue;
            const long flags = std::stol(at(row, "grbit"));
            if (flags & 0x2) continue;
            auto& [from, to] = pairs[name];
            from += (from.empty() ? "" : ",") + at(row, "szColumn");
            to += (to.empty() ? "" : ",") + at(row, "szReferencedColumn");
            expected[name] = at(row, "szObject") + "(" + from + ")->" + at(row, "szReferencedObject") + "(" + to +
                             ") " +
                             ((flags & 0x1000)   ? "CASCADE"
                              : (flags & 0x2000) ? "SET NULL"
                                                 : "NO ACTION") +
                             " " + ((flags & 0x100) ? "CASCADE" : "NO ACTION");
        }
        sql_result keys = sql().query(
            "SELECT k.CONSTRAINT_NAME, CONCAT(k.TABLE_NAME, '(', GROUP_CONCAT(k.COLUMN_NAME ORDER BY "
            "k.ORDINAL_POSITION), ')->', k.REFERENCED_TABLE_NAME, '(', GROUP_CONCAT(k.REFERENCED_COLUMN_NAME ORDER "
            "BY k.ORDINAL_POSITION), ') ', r.DELETE_RULE, ' ', r.UPDATE_RULE) FROM "
            "information_schema.KEY_COLUMN_USAGE k JOIN information_schema.REFERENTIAL_CONSTRAINTS r ON "
            "r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME WHERE "
            "k.CONSTRAINT_SCHEMA = '" +
            target +
            "' GROUP BY k.CONSTRAINT_NAME, k.TABLE_NAME, k.REFERENCED_TABLE_NAME, r.DELETE_RULE, r.UPDATE_RULE");
        std::map<std::string, std::string> created;
        for (const auto& row : keys.rows) created[row[0].value.value_or("")] = row[1].value.value_or("");
        EXPECT_EQ(created, expected);
        // Indexes once: none of Access's hidden ones, no two on the same columns.
        sql_result indexes = sql().query(
            "SELECT COUNT(*), COUNT(DISTINCT TABLE_NAME, cols), SUM(INDEX_NAME LIKE '.%') FROM (SELECT TABLE_NAME, "
            "INDEX_NAME, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) AS cols FROM information_schema.STATISTICS "
            "WHERE TABLE_SCHEMA = '" +
            target + "' GROUP BY TABLE_NAME, INDEX_NAME) i");
        EXPECT_EQ(indexes.rows.at(0).at(0).value, indexes.rows.at(0).at(1).value);
        EXPECT_EQ(indexes.rows.at(0).at(2).value.value_or("0"), "0");
        // Every default mdbtools reads (other than Access functions, which MySQL has not) is the
        // column's default, and there is no other.
        const command_result schema = run_command("mdb-schema --default-values --no-indexes --no-relations " +
                                                  shell_quote(entry.path().string()) + " mysql 2>/dev/null");
        std::map<std::string, std::string> their_defaults, our_defaults;
        std::istringstream schema_lines(schema.out);
        std::string current;
        for (std::string line; std::getline(schema_lines, line);) {
            if (line.rfind("CREATE TABLE `", 0) == 0) current = line.substr(14, line.find('`', 14) - 14);
            const std::size_t name = line.find('`'), def = line.find(" DEFAULT ");
            if (line.empty() || line[0] != '\t' || name == std::string::npos || def == std::string::npos) continue;
            std::string value = line.substr(def + 9);
            while (!value.empty() && (value.back() == ',' || value.back() == ' ')) value.pop_back();
            if (value.size() > 2 && value.compare(value.size() - 2, 2, "()") == 0) continue;
            // mdb-schema gives every Yes/No field "NOT NULL DEFAULT FALSE", DefaultValue or not.
            if (line.find("\tboolean NOT NULL DEFAULT FALSE") != std::string::npos) continue;
            their_defaults[current + "." + line.substr(name + 1, line.find('`', name + 1) - name - 1)] =
                *comparable(value);
        }
        sql_result defaults = sql().query(
            "SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME), COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE "
            "TABLE_SCHEMA = '" +
            target + "' AND COLUMN_DEFAULT IS NOT NULL AND COLUMN_DEFAULT <> 'NULL'");
        for (const auto& row : defaults.rows) {
            std::string value = row[1].value.value_or("");
            if (value == "b'0'") value = "0";
            if (value == "b'1'") value = "1";
            our_defaults[row[0].value.value_or("")] = *comparable(value);
        }
        EXPECT_EQ(our_defaults, their_defaults);
    }
    EXPECT_GT(files, 0);
}

TEST_F(Mdb2Mysql, BadInputGetsAClearMessageAndItsExitCode) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const auto good = shared / "fixtures" / "access" / "types-testV2000.mdb";
    const auto text_file = dir() / "notes.mdb";
    write_file(text_file, "this is not an Access database\n");
    const auto truncated = dir() / "truncated.mdb";
    write_file(truncated, read_file(good).substr(0, 6000));
    // Header bytes 0x18 to 0x97 are stored masked: flipping a stored bit flips the plain one.
    // A non-zero page-encoding key at 0x3E marks an encrypted file; a non-zero first password
    // character at 0x42 a file protected by a database password.
    const std::string image = read_file(good);
    std::string encrypted_image = image, protected_image = image;
    encrypted_image[0x3E] = static_cast<char>(encrypted_image[0x3E] ^ 0x01);
    protected_image[0x42] = static_cast<char>(protected_image[0x42] ^ 'p');
    const auto encrypted = dir() / "encrypted.mdb", protected_file = dir() / "protected.mdb";
    write_file(encrypted, encrypted_image);
    write_file(protected_file, protected_image);
    const std::string options = "--defaults-file=" + option_file();
    const std::string target = database_name("bad");

    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, 2, "Expected the .mdb file and the database name"},
        {{"--password=secret", good.string(), target}, 2, "The password is not taken from the command line"},
        {{"--port=70000", good.string(), target}, 2, "Invalid port number: 70000"},
        {{"--bogus", good.string(), target}, 2, "Unknown option: --bogus"},
        {{options, (dir() / "missing.mdb").string(), target}, 3, "missing.mdb: no such file"},
        {{options, text_file.string(), target}, 3, "cannot be read as an Access database"},
        {{options, truncated.string(), target}, 3, "cannot be read as an Access database"},
        {{options, encrypted.string(), target}, 3, "encrypted database"},
        {{options, protected_file.string(), target}, 3, "Not a valid password."},
        {{"--defaults-file=" + option_file("password=wrong\n"), good.string(), target}, 4, "cannot connect to"},
        {{options, "--port=1", good.string(), target}, 4, "cannot connect to the MySQL server at port 1: "},
        {{"--port=33061x", good.string(), target}, 2, "Invalid port number: 33061x"},
        {{"--defaults-file=" + (dir() / "missing.cnf").string(), good.string(), target},
         2,
         "Cannot read the option file: No such file or directory: " + (dir() / "missing.cnf").string()},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        child_result r = run_mdb2mysql(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.signal, 0);
    }
    // Nothing was created on the way.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + target + "'"), "0");

    child_result help = run_mdb2mysql({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: mdb2mysql [--host=H] [--port=N] [--user=U] [--defaults-file=F] [--replace] "
                             "[--silent] FILE.mdb DATABASE\n",
                             0),
              0u)
        << help.out;
}

TEST_F(Mdb2Mysql, ExistingTableIsRefusedUnlessReplacedAndOtherTablesGoOn) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const auto file = shared / "fixtures" / "access" / "multitable-fk-indexTestV2000.mdb";
    const std::string target =
        create_database("existing", "CREATE TABLE Table2 (keep INT); INSERT INTO Table2 VALUES (42);");
    const std::string options = "--defaults-file=" + option_file();

    child_result r = run_mdb2mysql({options, file.string(), target});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Table Table2 not copied: the table exists already in database " + target +
                         " (--replace replaces it)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("1 tables not copied: Table2"), std::string::npos) << r.err;
    EXPECT_EQ(scalar("SELECT keep FROM " + quote_name(target) + ".Table2"), "42");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(target) + ".Table1"), "4");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(target) + ".Table3"), "4");

    // --replace replaces every table, even one a table of the database's own refers to;
    // --silent leaves only what went wrong (nothing here).
    sql().exec("CREATE TABLE " + quote_name(target) + ".keeper (t2 INT, FOREIGN KEY (t2) REFERENCES " +
               quote_name(target) + ".Table3 (id))");
    for (int run = 0; run < 2; ++run) {
        r = run_mdb2mysql({options, "--replace", "--silent", file.string(), target});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(target) + ".Table2"), "3");
}

TEST_F(Mdb2Mysql, PasswordComesFromMysqlPwdWhenTheOptionFileHasNone) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const auto path = dir() / "nopass.cnf";
    write_file(path, "[client]\nuser=" + server().user + "\n");
    child_options env;
    env.env["MYSQL_PWD"] = server().password;
    const std::string target = database_name("pwd");
    child_result r = run_mdb2mysql(
        {"--defaults-file=" + path.string(), "--host=" + server().host, "--port=" + std::to_string(server().port),
         (shared / "fixtures" / "access" / "autonumber-pk-V2000.mdb").string(), target},
        env);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(target) + ".Table1"), "3");
}

TEST_F(Mdb2Mysql, WithoutLocalInfileTheRowsGoAsInserts) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const std::string target = database_name("noinfile");
    child_result r =
        run_mdb2mysql({"--defaults-file=" + option_file("local-infile=0\n"),
                       (shared / "fixtures" / "access" / "multitable-fk-indexTestV2000.mdb").string(), target});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Said once, for the first table; the others go the same way without asking again.
    const std::string line = "The server does not take LOAD DATA LOCAL INFILE: the rows go as INSERT statements\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(line), r.out.rfind(line)) << r.out;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(target) + ".Table1"), "4");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" +
                     target + "'"),
              "2");
}

}  // namespace vkp::test

namespace vkp::test {

// Access 2007+ files: every table of an Access 2010 file, Large Number as BIGINT (a Currency
// column retyped, as no Access-made file holds one), Date/Time Extended as DATETIME(6), and a
// table with a calculated field refused by name while the others are copied.
TEST_F(Mdb2Mysql, AccdbFilesArriveWithBigintAndMicroseconds) {
    REQUIRE_SERVER();
    VKP_REQUIRE_SHARED(shared);
    const auto accdb = shared / "fixtures" / "access-accdb";
    const std::string options = "--defaults-file=" + option_file();

    const std::string fk = database_name("acc_fk");
    child_result r = run_mdb2mysql({options, (accdb / "multitable-fk-indexTestV2010.accdb").string(), fk});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(fk) + ".Table1"), "4");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(data ORDER BY id) FROM " + quote_name(fk) + ".Table2"), "foo0,foo1,foo2");

    const auto big = retyped_copy(accdb / "types-testV2010.accdb", dir(), "H", 0x13);
    const std::string bigdb = database_name("acc_big");
    r = run_mdb2mysql({options, big.string(), bigdb});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + bigdb +
                     "' AND TABLE_NAME = 'Table1' AND COLUMN_NAME = 'H'"),
              "bigint(20)");
    const reader_result node = read_with_mdb_reader(big, true);
    ASSERT_TRUE(node.ok) << node.error;
    std::vector<std::string> expected;
    for (const auto& row : node.table("Table1")->rows) expected.push_back(row[7].value_or("NULL"));
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& v : expected) joined += (joined.empty() ? "" : ",") + v;
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(H ORDER BY CAST(H AS CHAR)) FROM " + quote_name(bigdb) + ".Table1"), joined);

    // As Access made it: the table holds a calculated field, so it is refused by name.
    const std::string ext = database_name("acc_ext");
    r = run_mdb2mysql({options, (accdb / "extdate-extDateTestV2019.accdb").string(), ext});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Table Table1 not copied: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("column DateNormalCalc: calculated fields are not read"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 tables not copied: Table1"), std::string::npos) << r.err;

    // The calculated field retyped to plain binary: the Date/Time Extended values arrive as
    // the server reads their exact text.
    const auto plain = retyped_copy(accdb / "extdate-extDateTestV2019.accdb", dir(), "DateNormalCalc", 0x09);
    const std::string plaindb = database_name("acc_plain");
    r = run_mdb2mysql({options, plain.string(), plaindb});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + plaindb +
                     "' AND TABLE_NAME = 'Table1' AND COLUMN_NAME = 'DateExt'"),
              "datetime(6)");
    const reader_result dates = read_with_mdb_reader(plain, true);
    ASSERT_TRUE(dates.ok) << dates.error;
    const reader_table* t = dates.table("Table1");
    ASSERT_NE(t, nullptr);
    const int id = t->column_index("ID"), value = t->column_index("DateExt");
    int compared = 0;
    for (const auto& row : t->rows) {
        SCOPED_TRACE(row[std::size_t(id)].value_or("?"));
        std::string ours =
            scalar("SELECT DateExt FROM " + quote_name(plaindb) + ".Table1 WHERE ID = " + *row[std::size_t(id)]);
        if (!row[std::size_t(value)]) {
            EXPECT_EQ(ours, "NULL");
            continue;
        }
        // mdb-reader: "YYYY.MM.DD HH:MM:SS.fffffffff"; the server gets seven digits.
        std::string text = row[std::size_t(value)]->substr(0, 27);
        text[4] = text[7] = '-';
        EXPECT_EQ(ours, scalar("SELECT CAST('" + text + "' AS DATETIME(6))"));
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

// DATETIME(6), TIMESTAMP(3) and DATE values, the years 1 to 99 and 9999 among them, written as
// Date/Time Extended into an Access 2019 file, come back as DATETIME(6) with the same moments.
TEST_F(Mdb2Mysql, MomentsComeBackExactFromAnAccess2019File) {
    REQUIRE_SERVER();
    const std::string source = create_database("rt_moments", R"sql(
CREATE TABLE m (id INT PRIMARY KEY, at DATETIME(6), ts TIMESTAMP(3) NULL DEFAULT NULL, d DATE);
INSERT INTO m VALUES (1, '0001-01-01 00:00:00', '2000-01-01 00:00:00.001', '0001-01-01'),
  (2, '0099-12-31 23:59:59.999999', NULL, '0099-12-31'), (3, '9999-12-31 23:59:59.999999', '2024-02-29 12:34:56.789',
  '9999-12-31'), (4, '2024-02-29 12:34:56.000001', NULL, NULL), (5, NULL, NULL, NULL);
)sql");
    const std::string back = database_name("rt_moments_back");
    const auto accdb = dir() / "moments.accdb";
    const auto profile = write_profile("moments.vkp", connection(), {{source, accdb.string(), "no", "no", "2019"}});
    child_result agent = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(agent.exit_code, 0) << agent.out << agent.err;

    child_result r = run_mdb2mysql({"--defaults-file=" + option_file(), accdb.string(), back});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(COLUMN_TYPE ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA = '" +
                     back + "' AND TABLE_NAME = 'm'"),
              "int(11),datetime(6),datetime(6),datetime(6)");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(b.at ORDER BY id) FROM " + quote_name(back) + ".m b"),
              "0001-01-01 00:00:00.000000,0099-12-31 23:59:59.999999,9999-12-31 23:59:59.999999,"
              "2024-02-29 12:34:56.000001");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + quote_name(source) + ".m a JOIN " + quote_name(back) +
                     ".m b USING (id) WHERE a.at <=> b.at AND CAST(a.ts AS DATETIME(6)) <=> b.ts AND "
                     "CAST(a.d AS DATETIME(6)) <=> b.d"),
              "5");
}

}  // namespace vkp::test

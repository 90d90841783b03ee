// The agent converting real MySQL databases: every row and value read back by mdb-reader,
// column types, sizes and auto-numbering, the output lines and the log file.
#include <regex>

#include "agent_fixture.hpp"
#include "our_reader.hpp"
#include "value_compare.hpp"

namespace vkp::test {
namespace {

// Every column kind users meet, NULLs, zero dates, Unicode and binary data with NUL bytes.
const char* const kinds_script = R"sql(
SET SESSION sql_mode = '';
CREATE TABLE kinds (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  c_tiny TINYINT, c_small SMALLINT, c_medium MEDIUMINT, c_int INT, c_uint INT UNSIGNED,
  c_big BIGINT, c_ubig BIGINT UNSIGNED,
  c_money DECIMAL(12,2), c_wide DECIMAL(20,6),
  c_float FLOAT, c_double DOUBLE,
  c_date DATE, c_datetime DATETIME, c_stamp TIMESTAMP NULL DEFAULT NULL, c_time TIME, c_year YEAR,
  c_char CHAR(10), c_varchar VARCHAR(255), c_text TEXT, c_mtext MEDIUMTEXT,
  c_blob BLOB, c_varbinary VARBINARY(16), c_binary BINARY(4),
  c_enum ENUM('red','green','blue'), c_set SET('a','b','c')
);
INSERT INTO kinds VALUES
 (1, -128, -32768, -8388608, -2147483648, 4294967295, -9223372036854775808, 18446744073709551615,
  -1234567890.12, 12345678901234.123456, -3.5, 2.718281828459045,
  '1000-01-01', '1999-12-31 23:59:59', '2038-01-19 03:14:07', '-838:59:59', 1901,
  'a', 'Zoë 🍕 Łódź 山田', 'line one\nline two\ttab', REPEAT('long text ', 3000),
  UNHEX('00FF00FE0000'), UNHEX('000102'), UNHEX('00000001'),
  'red', 'a,c'),
 (2, 127, 32767, 8388607, 2147483647, 0, 9007199254740993, 9007199254740993,
  0.01, -0.000001, 0.1, -1e300,
  '9999-12-31', '2024-02-29 12:34:56', '1970-01-02 00:00:01', '12:30:00', 2155,
  '', '', '', '',
  '', '', UNHEX('FFFFFFFF'),
  'blue', ''),
 (3, 0, 0, 0, 0, 123, 0, 0,
  0, 0, 0, 0,
  '0000-00-00', '0000-00-00 00:00:00', NULL, '00:00:00', 2000,
  'x', 'emoji 🎉🎉', 'ünïcödé', 'x',
  NULL, NULL, NULL,
  'green', 'a,b,c'),
 (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL,
  NULL, NULL, NULL,
  NULL, NULL);
)sql";

const char* const shop_script = R"sql(
CREATE TABLE customers (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  email VARCHAR(120) NOT NULL,
  credit DECIMAL(12,2) NOT NULL DEFAULT 1000.00,
  created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY uq_email (email)
);
INSERT INTO customers (name, email, credit) VALUES
 ('Zoë', 'zoe@example.com', 10.5), ('Łukasz', 'lukasz@example.pl', 2000), ('山田', 'yamada@example.jp', 0);
CREATE TABLE `order.lines` (
  order_id BIGINT NOT NULL, line_no SMALLINT NOT NULL, `unit.price` DECIMAL(12,2) NOT NULL,
  PRIMARY KEY (order_id, line_no)
);
INSERT INTO `order.lines` VALUES (9007199254740993, 1, 9.99), (9007199254740993, 2, 0.01), (1, 1, 100);
)sql";

// The Access name of a MySQL name: the characters Access refuses become underscores.
std::string access_name(std::string name) {
    for (char& c : name)
        if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']') c = '_';
    return name;
}

const json_value* find_table(const json_value& dump, const std::string& name) {
    const json_value& tables = dump["tables"];
    for (const auto& t : tables.items)
        if (t["name"].text == name) return &t;
    return nullptr;
}

// Every row and value of a MySQL table against the same table read by mdb-reader.
void expect_same_rows(mysql_client& sql, const std::string& database, const std::string& table,
                      const std::string& order_by, const json_value& dump) {
    SCOPED_TRACE(database + "." + table);
    sql_result source =
        sql.query("SELECT * FROM " + quote_name(database) + "." + quote_name(table) + " ORDER BY " + order_by);
    const json_value* read = find_table(dump, access_name(table));
    ASSERT_NE(read, nullptr) << "table missing in the .mdb";
    const json_value& rows = (*read)["rows"];
    ASSERT_EQ(rows.size(), source.rows.size());
    for (size_t r = 0; r < source.rows.size(); ++r) {
        for (size_t c = 0; c < source.columns.size(); ++c) {
            const sql_column& column = source.columns[c];
            std::string diff = compare_value(column, source.rows[r][c].value, rows[r][access_name(column.name)]);
            EXPECT_EQ(diff, "") << "row " << r << ", column " << column.name;
        }
    }
}

using AgentConversion = agent_test;

TEST_F(AgentConversion, SeveralDatabasesEveryValueReadsBack) {
    REQUIRE_SERVER();
    std::string kinds = create_database("kinds", kinds_script);
    std::string shop = create_database("shop", shop_script);
    std::string empty = create_database("empty", "");
    auto kinds_mdb = dir() / "kinds.mdb", shop_mdb = dir() / "shop.mdb", empty_mdb = dir() / "empty.mdb";
    auto profile = write_profile("several.vkp", connection(),
                                 {{kinds, kinds_mdb.string()}, {shop, shop_mdb.string()}, {empty, empty_mdb.string()}});
    auto log = dir() / "run.log";

    child_result r = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The list is visited in byte order of the names: e2e..._empty, _kinds, _shop. The zero
    // dates of the kinds table become null, counted and named.
    const std::string zero_dates =
        "Table kinds: column c_date: 1 dates left empty (before the year 100, or a zero or impossible date); column "
        "c_datetime: 1 dates left empty (before the year 100, or a zero or impossible date)";
    run_output out = split_summary(r.out);
    EXPECT_EQ(out.body, "Converting database " + empty + " (0 tables)\n" + "Converting database " + kinds +
                            " (1 tables)\n" + "Converting table kinds (4 records)\n" + zero_dates + "\n" +
                            "Converting database " + shop + " (2 tables)\n" +
                            "Converting table customers (3 records)\n" + "Converting table order.lines (3 records)\n");

    std::string log_text = read_file(log);
    std::regex start("^Conversion started on \\d\\d/\\d\\d/\\d{4} at \\d\\d:\\d\\d:\\d\\d\r\n\r\n");
    EXPECT_TRUE(std::regex_search(log_text, start)) << log_text;
    std::string expected_rest;
    for (std::string line :
         {"Converting database " + empty + " (0 tables)", "Converting database " + kinds + " (1 tables)",
          std::string("Converting table kinds (4 records)"), zero_dates, "Converting database " + shop + " (2 tables)",
          std::string("Converting table customers (3 records)"),
          std::string("Converting table order.lines (3 records)")})
        expected_rest += line + "\r\n";
    run_output logged = split_summary(std::regex_replace(log_text, start, ""), "\r\n");
    EXPECT_EQ(logged.body, expected_rest);
    EXPECT_EQ(logged.summary, out.summary);
    EXPECT_EQ(out.summary["Summary"], "3 databases converted, 0 failed");
    EXPECT_EQ(out.summary["Tables"], "3 converted, 0 failed");
    EXPECT_EQ(out.summary["Rows copied"], "10");
    EXPECT_EQ(out.summary["Log file"], log.string());

    for (auto reader : {read_with_mdb_reader, read_with_our_reader}) {
        SCOPED_TRACE(reader == read_with_mdb_reader ? "mdb-reader" : "our reader");
        json_value kinds_dump = reader(kinds_mdb);
        expect_same_rows(sql(), kinds, "kinds", "id", kinds_dump);
        json_value shop_dump = reader(shop_mdb);
        expect_same_rows(sql(), shop, "customers", "id", shop_dump);
        expect_same_rows(sql(), shop, "order.lines", "order_id, line_no", shop_dump);
        json_value empty_dump = reader(empty_mdb);
        EXPECT_EQ(empty_dump["tables"].size(), 0u);
    }
}

// Column types, sizes, required flags, defaults, auto-numbering and indexes as the source
// declares them, read with mdb-reader (columns) and mdbtools (properties and indexes).
TEST_F(AgentConversion, DefinitionsFollowTheSource) {
    REQUIRE_SERVER();
    std::string shop = create_database("defs", std::string(shop_script) + R"sql(
CREATE TABLE orders (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, customer_id INT NOT NULL,
  ordered_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, status ENUM('new','paid') NOT NULL DEFAULT 'new',
  note VARCHAR(300), KEY ix_customer_date (customer_id, ordered_at)) AUTO_INCREMENT = 9007199254740993;
SET SESSION sql_mode = 'ALLOW_INVALID_DATES';
CREATE TABLE visits (id INT PRIMARY KEY, seen DATE NOT NULL, due DATETIME NOT NULL);
INSERT INTO visits VALUES (1, '2024-02-29', '2024-03-01 10:00:00'), (2, '2024-02-30', '2024-04-30 10:00:00');
)sql");
    auto mdb = dir() / "defs.mdb";
    auto profile = write_profile("defs.vkp", connection(), {{shop, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    json_value dump = read_with_mdb_reader(mdb);
    struct column_case {
        std::string table, column, type;
        int size;  // in bytes as the file keeps it: two per character for text
        bool auto_number;
    };
    const column_case columns[] = {
        {"customers", "id", "long", 4, true},
        {"customers", "name", "text", 200, false},
        {"customers", "email", "text", 240, false},
        {"customers", "credit", "numeric", 17, false},
        {"customers", "created_at", "datetime", 8, false},
        {"order_lines", "order_id", "numeric", 17, false},
        {"order_lines", "unit_price", "numeric", 17, false},
        {"orders", "status", "text", 8, false},
        {"orders", "note", "memo", 0, false},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.table + "." + c.column);
        const json_value* table = find_table(dump, c.table);
        ASSERT_NE(table, nullptr);
        const json_value* column = nullptr;
        for (const auto& col : (*table)["columns"].items)
            if (col["name"].text == c.column) column = &col;
        ASSERT_NE(column, nullptr);
        EXPECT_EQ((*column)["type"].text, c.type);
        EXPECT_EQ((*column)["size"].text, std::to_string(c.size));
        EXPECT_EQ((*column)["autoLong"].boolean, c.auto_number);
    }

    // Required flags and defaults.
    std::string props = run_command("mdb-prop " + shell_quote(mdb.string()) + " customers").out;
    for (const char* expected : {"name: id\n\tRequired: yes", "name: credit\n\tDefaultValue: 1000\n\tRequired: yes",
                                 "name: created_at\n\tDefaultValue: Now()\n\tRequired: yes"})
        EXPECT_NE(props.find(expected), std::string::npos) << expected << " in\n" << props;
    props = run_command("mdb-prop " + shell_quote(mdb.string()) + " orders").out;
    EXPECT_NE(props.find("DefaultValue: \"new\""), std::string::npos) << props;
    // A NOT NULL date column is required unless one of its dates became null on the way (the
    // 30th of February).
    props = run_command("mdb-prop " + shell_quote(mdb.string()) + " visits").out;
    EXPECT_NE(props.find("name: due\n\tRequired: yes"), std::string::npos) << props;
    EXPECT_EQ(props.find("name: seen\n\tRequired"), std::string::npos) << props;

    // Indexes: primary keys (one composite), a unique index, a composite index.
    std::string schema = run_command("mdb-schema " + shell_quote(mdb.string()) + " postgres").out;
    for (const char* expected :
         {"ADD CONSTRAINT \"customers_pkey\" PRIMARY KEY (\"id\")", "ON \"customers\" (\"email\")",
          "ADD CONSTRAINT \"order_lines_pkey\" PRIMARY KEY (\"order_id\", \"line_no\")",
          "ON \"orders\" (\"customer_id\", \"ordered_at\")"})
        EXPECT_NE(schema.find(expected), std::string::npos) << expected << " in\n" << schema;
    EXPECT_NE(schema.find("CREATE UNIQUE INDEX"), std::string::npos) << schema;
}

}  // namespace
}  // namespace vkp::test

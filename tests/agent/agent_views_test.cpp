// views=queries: MySQL views like those of public sample schemas (three tables joined, CONCAT of
// names, aggregates, date arithmetic) become Access queries of their names whose SQL mdbdump
// and mdbtools print; a view Access's SQL cannot say, or one that reads a table left out, is
// converted as a table and named. Without the key, views stay tables as before.
#include "agent_fixture.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

// Five tables and five views: customer_list, sales_by_customer and open_rentals can be said in
// Access's SQL, names uses GROUP_CONCAT, and notes reads only audit_log, which the first test
// leaves out.
const char* const rental_script = R"sql(
CREATE TABLE city (city_id INT PRIMARY KEY, city VARCHAR(50) NOT NULL);
CREATE TABLE address (address_id INT PRIMARY KEY, address VARCHAR(50) NOT NULL, city_id INT NOT NULL);
CREATE TABLE customer (customer_id INT PRIMARY KEY, first_name VARCHAR(45) NOT NULL, last_name VARCHAR(45),
  address_id INT NOT NULL, active TINYINT NOT NULL);
CREATE TABLE rental (rental_id INT PRIMARY KEY, rental_date DATETIME NOT NULL, customer_id INT NOT NULL,
  return_date DATETIME, duration INT NOT NULL, amount DECIMAL(5,2) NOT NULL);
CREATE TABLE audit_log (id INT PRIMARY KEY, note VARCHAR(20));
INSERT INTO city VALUES (1, 'Lisboa'), (2, 'Turku');
INSERT INTO address VALUES (10, 'Rua A 1', 1), (11, 'Katu 2', 2);
INSERT INTO customer VALUES (100, 'ANN', 'LEE', 10, 1), (101, 'BO', NULL, 11, 0);
INSERT INTO rental VALUES (1, '2005-05-24 22:53:30', 100, NULL, 3, 2.99), (2, '2005-05-25 10:00:00', 100,
  '2005-05-27 10:00:00', 5, 4.99), (3, '2005-06-01 09:00:00', 101, NULL, 7, 0.99);
INSERT INTO audit_log VALUES (1, 'x');
CREATE VIEW customer_list AS SELECT cu.customer_id AS ID, CONCAT(cu.first_name, ' ', cu.last_name) AS name,
  a.address, city.city, IF(cu.active, 'active', '') AS notes
  FROM customer AS cu JOIN address AS a ON cu.address_id = a.address_id JOIN city ON a.city_id = city.city_id;
CREATE VIEW sales_by_customer AS SELECT c.last_name, SUM(r.amount) AS total, COUNT(*) AS rentals
  FROM rental r JOIN customer c ON r.customer_id = c.customer_id GROUP BY c.last_name
  HAVING COUNT(*) > 0 ORDER BY total DESC;
CREATE VIEW open_rentals AS SELECT r.rental_id, r.rental_date + INTERVAL r.duration DAY AS due,
  YEAR(r.rental_date) AS year FROM rental r WHERE r.return_date IS NULL LIMIT 10;
CREATE VIEW names AS SELECT GROUP_CONCAT(first_name ORDER BY first_name SEPARATOR ', ') AS all_names FROM customer;
CREATE VIEW notes AS SELECT note FROM audit_log;
)sql";

// CONCAT returns NULL when any argument is NULL, but & does not, so it is wrapped in IIf with Is
// Null tests; IF becomes IIf, and the second join is parenthesised around the first.
const char* const customer_list_sql =
    "SELECT [cu].[customer_id] AS [ID], IIf([cu].[first_name] Is Null OR [cu].[last_name] Is Null, Null, "
    "[cu].[first_name] & \" \" & [cu].[last_name]) AS [name], [a].[address], [city].[city], IIf([cu].[active], "
    "\"active\", \"\") AS [notes] FROM ([customer] AS [cu] INNER JOIN [address] AS [a] ON [cu].[address_id] = "
    "[a].[address_id]) INNER JOIN [city] ON [a].[city_id] = [city].[city_id]";
// COUNT(*) appears as Count(0), and ORDER BY total names the expression Sum([r].[amount]) rather
// than the alias.
const char* const sales_sql =
    "SELECT [c].[last_name], Sum([r].[amount]) AS [total], Count(0) AS [rentals] FROM [rental] AS [r] INNER JOIN "
    "[customer] AS [c] ON [r].[customer_id] = [c].[customer_id] GROUP BY [c].[last_name] HAVING Count(0) > 0 "
    "ORDER BY Sum([r].[amount]) DESC";
// LIMIT 10 becomes TOP 10, and adding INTERVAL duration DAY becomes DateAdd("d", duration, date).
const char* const open_rentals_sql =
    "SELECT TOP 10 [r].[rental_id], DateAdd(\"d\", [r].[duration], [r].[rental_date]) AS [due], "
    "Year([r].[rental_date]) AS [year] FROM [rental] AS [r] WHERE [r].[return_date] Is Null";

// Keeps the order the reader lists the tables in, which the expected vectors below depend on.
std::vector<std::string> table_names(const reader_result& file) {
    std::vector<std::string> names;
    for (const reader_table& t : file.tables) names.push_back(t.name);
    return names;
}

using AgentViews = agent_test;

TEST_F(AgentViews, ViewsBecomeQueriesWhereAccessCanSayThem) {
    REQUIRE_SERVER();
    std::string db = create_database("views", rental_script);
    auto mdb = dir() / "views.mdb";
    // views=queries turns the views into queries; exclude=audit_log leaves that table out, which
    // in turn sends notes back to being a table.
    auto profile = write_profile("views.vkp", connection(),
                                 {{db, mdb.string(), "no", "no", "", {"views=queries", "exclude=audit_log"}}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_NE(
        out.body.find(std::string("View customer_list saved as query customer_list: ") + customer_list_sql + "\n"),
        std::string::npos)
        << out.body;
    EXPECT_NE(out.body.find("View names is converted as a table: Access's SQL cannot say the function "
                            "GROUP_CONCAT\n"),
              std::string::npos)
        << out.body;
    EXPECT_NE(out.body.find("View notes is converted as a table: it reads audit_log, which is not converted\n"),
              std::string::npos)
        << out.body;
    // Five views: three saved as queries, names and notes kept as tables.
    EXPECT_EQ(out.summary["Views"], "3 saved as queries, 2 converted as tables");
    // The four rental tables plus the two views kept as tables make 6; audit_log is the one left
    // out by choice.
    EXPECT_EQ(out.summary["Tables"], "6 converted, 0 failed, 1 left out by choice");

    // The tables (and the views kept as tables) hold their rows; the queries are no tables.
    reader_result file = read_with_mdbtools(mdb, true);
    ASSERT_TRUE(file.ok) << file.error;
    // The four tables come first, then the two views converted as tables; no query appears as a
    // table.
    EXPECT_EQ(table_names(file), (std::vector<std::string>{"address", "city", "customer", "rental", "names", "notes"}));

    // mdbdump prints each query's SQL; mdbtools lists them and builds its own SELECT from the
    // clause rows.
    auto dump =
        run_command(shell_quote((binary_dir() / "mdbdump").string()) + " --schema-only " + shell_quote(mdb.string()));
    // Each query's SQL must appear exactly as expected in mdbdump's schema listing, one "QUERY
    // name: sql" line.
    for (auto [name, sql] : {std::pair{"customer_list", customer_list_sql}, std::pair{"sales_by_customer", sales_sql},
                             std::pair{"open_rentals", open_rentals_sql}})
        EXPECT_NE(dump.out.find(std::string("QUERY ") + name + ": " + sql + "\n"), std::string::npos) << name << "\n"
                                                                                                      << dump.out;
    auto listed = run_command("mdb-queries -1 " + shell_quote(mdb.string()));
    // mdb-queries lists the three queries in alphabetical order, one per line.
    EXPECT_EQ(listed.out, "customer_list\nopen_rentals\nsales_by_customer\n");
    auto printed = run_command("mdb-queries " + shell_quote(mdb.string()) + " open_rentals 2>/dev/null");
    // mdbtools rebuilds the SELECT from the clause rows: the column aliases and the AS alias of
    // the table are missing, so only the mdbtools form is matched.
    EXPECT_NE(printed.out.find("SELECT TOP 10 [r].[rental_id],DateAdd(\"d\", [r].[duration], [r].[rental_date]),"
                               "Year([r].[rental_date]) FROM [rental] WHERE [r].[return_date] Is Null"),
              std::string::npos)
        << printed.out;
}

TEST_F(AgentViews, WithoutTheKeyViewsStayTables) {
    REQUIRE_SERVER();
    std::string db = create_database("plainviews", rental_script);
    auto mdb = dir() / "plain.mdb";
    auto profile = write_profile("plain.vkp", connection(), {{db, mdb.string()}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    run_output out = split_summary(r.out);
    // Without views=queries no Views line is printed.
    EXPECT_EQ(out.summary.count("Views"), 0u);
    // All five tables and all five views are converted as tables: 10.
    EXPECT_EQ(out.summary["Tables"], "10 converted, 0 failed");
    // The file holds no queries at all.
    EXPECT_EQ(run_command("mdb-queries -1 " + shell_quote(mdb.string())).out, "");
}

}  // namespace
}  // namespace vkp::test

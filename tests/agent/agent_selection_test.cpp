// What a profile item takes of its database: tables= and exclude= choose the tables (a key to a
// table left out is left out and named, the summary counts the tables left out apart from
// failures), where.TABLE= chooses a table's rows (a condition the server refuses fails that table
// only; one that could change the statement is refused before it is sent), and a name in
// tables= that the database does not have fails the database before anything is written.
#include "agent_fixture.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

const char* const shop_script = R"sql(
CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB;
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT, placed DATE,
  CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers (id)) ENGINE=InnoDB;
CREATE TABLE order_log (id INT PRIMARY KEY, order_id INT,
  CONSTRAINT fk_log_order FOREIGN KEY (order_id) REFERENCES orders (id)) ENGINE=InnoDB;
CREATE TABLE audit_log (id INT PRIMARY KEY) ENGINE=InnoDB;
CREATE TABLE cache (k VARCHAR(10) PRIMARY KEY) ENGINE=InnoDB;
INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo'), (3, 'Cy');
INSERT INTO orders VALUES (10, 1, '2024-12-31'), (11, 2, '2025-01-01'), (12, 1, '2025-06-30'), (13, 3, NULL);
INSERT INTO order_log VALUES (1, 10), (2, 11);
INSERT INTO audit_log VALUES (1);
)sql";

std::vector<std::string> table_names(const reader_result& file) {
    std::vector<std::string> names;
    for (const reader_table& t : file.tables) names.push_back(t.name);
    return names;
}

using AgentSelection = agent_test;

// tables= takes *order* (orders, order_log) and customers, then exclude=*_log drops order_log.
// That leaves 2 of the 5 tables, and order_log, audit_log and cache make the 3 left out by choice.
TEST_F(AgentSelection, ChosenTablesOnlyAndTheirKeysToOthersNamed) {
    REQUIRE_SERVER();
    std::string db = create_database("pick", shop_script);
    auto mdb = dir() / "pick.mdb";
    auto profile = write_profile("pick.vkp", connection(),
                                 {{db, mdb.string(), "no", "no", "", {"tables=*order*, customers", "exclude=*_log"}}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    run_output out = split_summary(r.out);
    EXPECT_NE(out.body.find("Converting database " + db + " (2 of 5 tables; 3 left out by choice)\n"),
              std::string::npos)
        << out.body;
    // fk_customer joins two converted tables and is enforced. fk_log_order starts at order_log,
    // which was left out, so it is named apart and is not counted among the relationships left
    // out.
    EXPECT_NE(out.body.find("Relationships: 1 enforced, 0 not enforced, 0 left out; 1 with a table not converted: "
                            "fk_log_order (order_log -> orders)\n"),
              std::string::npos)
        << out.body;
    EXPECT_EQ(out.summary["Summary"], "1 databases converted, 0 failed");
    EXPECT_EQ(out.summary["Tables"], "2 converted, 0 failed, 3 left out by choice");

    // table_names keeps the reader's order, so this comparison also checks the order the tables
    // come back in. orders has no row condition, so all 4 of its rows stay.
    reader_result file = read_with_mdbtools(mdb, true);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(table_names(file), (std::vector<std::string>{"customers", "orders"}));
    ASSERT_NE(file.table("orders"), nullptr);
    EXPECT_EQ(file.table("orders")->rows.size(), 4u);
}

// cache is excluded. orders keeps ids 11 (customer 2, 2025-01-01) and 12 (customer 1, 2025-06-30);
// id 10 is too early and id 13 has a NULL date. audit_log fails at the server. order_log's
// condition is refused before it is sent, because its parentheses could change the statement.
TEST_F(AgentSelection, RowConditionsChooseRowsAndARefusedOneFailsItsTableOnly) {
    REQUIRE_SERVER();
    std::string db = create_database("rows", shop_script);
    auto mdb = dir() / "rows.mdb", partial = dir() / "rows.partial.mdb";
    auto profile = write_profile(
        "rows.vkp", connection(),
        {{db,
          mdb.string(),
          "no",
          "no",
          "",
          {"exclude=cache", "where.orders=placed >= '2025-01-01' AND (customer_id = 1 OR customer_id = 2)",
           "where.audit_log=no_such_column = 1", "where.order_log=id = 1) OR (1 = 1"}}});
    child_result r = run_agent({"--profile=" + profile.string()});
    // Two failed tables fail the run with exit code 2, yet the database is still converted.
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    run_output out = split_summary(r.out);
    // The count follows the condition; the other tables go on after each failure.
    EXPECT_NE(out.body.find("Converting table orders (2 records where placed >= '2025-01-01' AND (customer_id = 1 "
                            "OR customer_id = 2))\n"),
              std::string::npos)
        << out.body;
    EXPECT_NE(out.body.find("Table audit_log: Unknown column 'no_such_column' in 'WHERE'"), std::string::npos)
        << out.body;
    EXPECT_NE(out.body.find("Table order_log: The row condition of table order_log closes a parenthesis it did not "
                            "open: it must be one MySQL expression, as written after WHERE."),
              std::string::npos)
        << out.body;
    EXPECT_EQ(out.summary["Tables"], "2 converted, 2 failed, 1 left out by choice");
    // 3 customers plus the 2 chosen orders make 5; the failed tables add no rows.
    EXPECT_EQ(out.summary["Rows copied"], "5");

    // With failed tables the result stays as NAME.partial.mdb and rows.mdb is never written, so
    // the partial file is the one read. Only the two converted tables are in it.
    reader_result file = read_with_mdbtools(partial, true);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(table_names(file), (std::vector<std::string>{"customers", "orders"}));
    ASSERT_NE(file.table("orders"), nullptr);
    EXPECT_EQ(file.table("orders")->rows.size(), 2u);
}

// tables= names Customers, but the table is customers. This test expects the name to be reported
// missing, so the lookup here does not ignore case.
TEST_F(AgentSelection, NamedTableThatIsNotThereFailsTheDatabaseBeforeAnythingIsWritten) {
    REQUIRE_SERVER();
    std::string db = create_database("missing", shop_script);
    auto mdb = dir() / "missing.mdb";
    auto profile =
        write_profile("missing.vkp", connection(), {{db, mdb.string(), "no", "no", "", {"tables=orders, Customers"}}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("Table Customers named in tables= does not exist in the database.\n"), std::string::npos)
        << r.out;
    // A missing name fails the whole database, not just one table: the summary counts 1 failed
    // database.
    EXPECT_EQ(split_summary(r.out).summary["Summary"], "0 databases converted, 1 failed");
    // The check runs before the destination is touched, so neither the final file nor the partial
    // file exists.
    EXPECT_FALSE(std::filesystem::exists(mdb));
    EXPECT_FALSE(std::filesystem::exists(dir() / "missing.partial.mdb"));
}

}  // namespace
}  // namespace vkp::test

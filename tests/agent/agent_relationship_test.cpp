// Foreign keys of a real MySQL database become Access relationships: composite, self-referencing
// and cascading keys, keys to a table and columns the name rules renamed, a key whose rows have
// orphans (written unenforced), and none at all with skip_idx=yes. Read back by our reader,
// mdbtools (constraints) and mdb-reader (MSysRelationships rows).
#include "agent_fixture.hpp"
#include "jet/database.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {
namespace {

const char* const keys_script = R"sql(
CREATE TABLE customers (id INT NOT NULL PRIMARY KEY, name VARCHAR(50)) ENGINE=InnoDB;
CREATE TABLE `sales.regions` (code CHAR(2) NOT NULL, `sub.code` INT NOT NULL, name VARCHAR(20),
  PRIMARY KEY (code, `sub.code`)) ENGINE=InnoDB;
CREATE TABLE orders (id INT NOT NULL PRIMARY KEY, customer_id INT NOT NULL, region CHAR(2), region_sub INT,
  parent_order INT NULL,
  CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers (id) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT fk_region FOREIGN KEY (region, region_sub) REFERENCES `sales.regions` (code, `sub.code`)
    ON DELETE SET NULL,
  CONSTRAINT fk_parent FOREIGN KEY (parent_order) REFERENCES orders (id)) ENGINE=InnoDB;
CREATE TABLE notes (id INT NOT NULL PRIMARY KEY, order_id INT,
  CONSTRAINT fk_note_order FOREIGN KEY (order_id) REFERENCES orders (id) ON UPDATE CASCADE) ENGINE=InnoDB;
INSERT INTO customers VALUES (1, 'Zoë'), (2, 'Łukasz');
INSERT INTO `sales.regions` VALUES ('EU', 1, 'Europe'), ('EU', 2, 'Nordics');
INSERT INTO orders VALUES (10, 1, 'EU', 2, NULL), (11, 2, NULL, NULL, 10), (12, 1, 'EU', 1, 11);
SET FOREIGN_KEY_CHECKS = 0;
INSERT INTO notes VALUES (1, 10), (2, 999), (3, NULL);
SET FOREIGN_KEY_CHECKS = 1;
)sql";

std::string relationships_of(const std::filesystem::path& mdb) {
    auto db = jet::database::open(mdb, true);
    std::string out;
    for (const auto& r : db->relationships()) {
        out += r.name + ": " + r.table + "(";
        for (const auto& c : r.columns) out += c + ",";
        out += ") -> " + r.referenced_table + "(";
        for (const auto& c : r.referenced_columns) out += c + ",";
        out += ") grbit " + std::to_string(r.flags) + "\n";
    }
    return out;
}

class AgentRelationships : public agent_test {};

TEST_F(AgentRelationships, ForeignKeysBecomeRelationshipsEnforcedWhenTheDataSatisfiesThem) {
    REQUIRE_SERVER();
    std::string source = create_database("fk", keys_script);
    // A key to another database's table cannot become a relationship: left out and counted.
    // (The source goes first at the end, before the database it refers to.)
    std::string far = create_database("fk_far", "CREATE TABLE depots (id INT PRIMARY KEY) ENGINE=InnoDB;");
    sql().exec("USE " + quote_name(source) +
               "; CREATE TABLE shipments (id INT PRIMARY KEY, depot INT, CONSTRAINT "
               "fk_depot FOREIGN KEY (depot) REFERENCES " +
               quote_name(far) + ".depots (id)) ENGINE=InnoDB");
    auto full = dir() / "full.mdb";
    auto no_indexes = dir() / "no_indexes.mdb";
    auto definitions = dir() / "definitions.mdb";
    // One run per switch: the conversion list holds a source database once.
    auto convert = [&](const std::filesystem::path& mdb, const char* skip_idx, const char* tabdef_only) {
        auto profile =
            write_profile(mdb.stem().string() + ".vkp", connection(), {{source, mdb.string(), skip_idx, tabdef_only}});
        child_result r = run_agent({"--profile=" + profile.string()});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return r.out;
    };
    std::string out = convert(full, "no", "no");
    EXPECT_NE(out.find("Relationships: 3 enforced, 1 not enforced, 1 left out\n"), std::string::npos) << out;
    EXPECT_EQ(split_summary(out).summary["Items Access cannot hold, left out (indexes, relationships, expressions)"],
              "1");
    // Without rows nothing can be orphaned: every key is enforced.
    out = convert(definitions, "no", "yes");
    EXPECT_NE(out.find("Relationships: 4 enforced, 0 not enforced, 1 left out\n"), std::string::npos) << out;
    out = convert(no_indexes, "yes", "no");
    EXPECT_EQ(out.find("Relationships"), std::string::npos) << out;

    // Keys by table and name; ON DELETE SET NULL is Jet's deletes that set null (0x2000); the
    // orphaned key is not enforced and does not cascade; the renamed table and column are
    // followed.
    const std::string expected =
        "fk_customer: orders(customer_id,) -> customers(id,) grbit 4352\n"
        "fk_parent: orders(parent_order,) -> orders(id,) grbit 0\n"
        "fk_region: orders(region,region_sub,) -> sales_regions(code,sub_code,) grbit 8192\n";
    EXPECT_EQ(relationships_of(full), "fk_note_order: notes(order_id,) -> orders(id,) grbit 2\n" + expected);
    EXPECT_EQ(relationships_of(definitions), "fk_note_order: notes(order_id,) -> orders(id,) grbit 256\n" + expected);
    EXPECT_EQ(relationships_of(no_indexes), "");

    // mdbtools prints the enforced ones as constraints, the other as a comment.
    std::string schema = run_command("mdb-schema " + shell_quote(full.string()) + " postgres 2>&1").out;
    for (const char* expected_line :
         {"ALTER TABLE \"orders\" ADD CONSTRAINT \"orders_customer_id_fk\" FOREIGN KEY (\"customer_id\") REFERENCES "
          "\"customers\"(\"id\") ON UPDATE CASCADE ON DELETE CASCADE",
          "FOREIGN KEY (\"region_sub\") REFERENCES \"sales_regions\"(\"sub_code\") DEFERRABLE",
          "FOREIGN KEY (\"parent_order\") REFERENCES \"orders\"(\"id\") DEFERRABLE",
          "-- Relationship from \"notes\" (\"order_id\") to \"orders\"(\"id\") does not enforce integrity."})
        EXPECT_NE(schema.find(expected_line), std::string::npos) << expected_line << " in\n" << schema;
    std::string indexes = run_command("mdb-schema --no-relations " + shell_quote(full.string()) + " postgres").out;
    EXPECT_NE(indexes.find("ADD CONSTRAINT \"sales_regions_pkey\" PRIMARY KEY (\"code\", \"sub_code\")"),
              std::string::npos)
        << indexes;

    // mdb-reader reads the rows of every table and of MSysRelationships: a row per column pair.
    reader_result read = vkp::test::read_with_mdb_reader(full, true, true);
    ASSERT_TRUE(read.ok) << read.error;
    const reader_table* rows = read.table("MSysRelationships");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->rows.size(), 5u);
    ASSERT_NE(read.table("notes"), nullptr);
    EXPECT_EQ(read.table("notes")->rows.size(), 3u);
    ASSERT_NE(read.table("orders"), nullptr);
    EXPECT_EQ(read.table("orders")->rows.size(), 3u);

    // mdbdump prints them.
    auto dump =
        run_command(shell_quote((binary_dir() / "mdbdump").string()) + " --schema-only " + shell_quote(full.string()));
    EXPECT_NE(dump.out.find("RELATIONSHIP fk_region: orders (region, region_sub) -> sales_regions (code, sub_code) "
                            "ENFORCED DELETES SET NULL\n"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("RELATIONSHIP fk_note_order: notes (order_id) -> orders (id) NOT ENFORCED\n"),
              std::string::npos)
        << dump.out;
}

}  // namespace
}  // namespace vkp::test

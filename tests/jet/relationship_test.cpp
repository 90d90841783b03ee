// Relationships: written for the same shape as the Access-made fixture, they give the same
// MSysRelationships rows, catalog rows and foreign-key logical indexes (field by field); the
// indexes they add hold exactly the table's rows; composite, self-referencing and
// unenforced relationships read back as written; mdbtools prints them as constraints and
// mdb-reader reads their rows; what Jet refuses is refused with Jet's error.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "index_fixture_reader.hpp"
#include "jet/database.hpp"
#include "jet/jet_errors.hpp"
#include "jet/page_file.hpp"
#include "jet/tdef.hpp"
#include "jet_test_defs.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

namespace {

using jet::column_type;
using jet::value_ref;
using jet_test::col;
using jet_test::idx;

// The parent id that each relationship row of MSysObjects is expected to carry; the catalog check
// compares it as a plain number.
constexpr uint32_t relationships_container = 0x0F000003u;

// Table1 (id, otherfk1, otherfk2, data, otherfk3), Table2 and Table3 (id, data), each with a
// primary key and a plain index on id: the fixture's tables.
void write_fixture_shape(const std::filesystem::path& path) {
    auto db = jet::database::create(path);
    jet::table_def t1;
    t1.name = "Table1";
    t1.columns = {col("id", column_type::long_integer), col("otherfk1", column_type::long_integer),
                  col("otherfk2", column_type::long_integer), col("data", column_type::text, 100),
                  col("otherfk3", column_type::long_integer)};
    // A plain index and a unique primary key, both on column 0, as the fixture's tables have them.
    t1.indexes = {idx("id", {0}), idx("PrimaryKey", {0}, true)};
    jet::table& table1 = db->create_table(t1);
    // Table2 and Table3 each get ids 1 to 4, so every foreign-key value that Table1 holds has a
    // referenced row.
    for (const char* name : {"Table2", "Table3"}) {
        jet::table_def t;
        t.name = name;
        t.columns = {col("id", column_type::long_integer), col("data", column_type::text, 100)};
        t.indexes = {idx("id", {0}), idx("PrimaryKey", {0}, true)};
        jet::table& table = db->create_table(t);
        for (int id = 1; id <= 4; ++id)
            table.append(std::vector<value_ref>{value_ref::of_int(id), value_ref::of_text("d")});
    }
    // otherfk1 = 5 - id runs 4,3,2,1 and otherfk2 = id runs 1..4. For example, row id 1 points at
    // Table2 row 4 and Table3 row 1. otherfk3 stays null. The rows go in before the relationships
    // exist, so the indexes those relationships add must be built from rows already stored.
    for (int id = 1; id <= 4; ++id)
        table1.append(std::vector<value_ref>{value_ref::of_int(id), value_ref::of_int(5 - id), value_ref::of_int(id),
                                             value_ref::of_text("row"), value_ref::null()});
    // Table1 is the referencing side and Table2 the referenced side. The relationship cascades
    // deletes only.
    db->create_relationship(
        {"Table2Table1", "Table1", {"otherfk1"}, "Table2", {"id"}, jet::relation_flag::delete_cascade});
    db->create_relationship(
        {"Table3Table1", "Table1", {"otherfk2"}, "Table3", {"id"}, jet::relation_flag::update_cascade});
    // Closing the database here comes before any of the readers below open the file.
    db->close();
}

// Each table's logical indexes, sorted by name, with what they mean: the other table and
// index named instead of numbered, the real index's columns and flags. Cascade bytes of
// indexes that serve no relationship are left out (Access leaves garbage there).
std::string logical_index_shape(const std::filesystem::path& path, const std::vector<std::string>& tables) {
    // Two readers of one file: page_file decodes each table definition, and mdb_file lists the
    // tables with their definition pages.
    jet::page_file file(path, jet::page_file::mode::read_only);
    index_test::mdb_file mdb(path);
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, jet::tdef> defs;
    // Tables not named by the caller are skipped. Definitions are keyed by page, because a logical
    // index names its other table by page (fk_table).
    for (const auto& [name, page] : mdb.tables()) {
        if (std::find(tables.begin(), tables.end(), name) == tables.end()) continue;
        names[page] = name;
        defs[page] = jet::decode_tdef(jet::read_tdef_buffer(file, page));
    }
    // Turns a table page and a logical index number into that index's name. It gives "?" when the
    // table was not among those listed or when no index has that number.
    auto logical_name = [&](uint32_t page, uint32_t number) -> std::string {
        if (!defs.count(page)) return "?";
        for (const auto& li : defs[page].logical_indexes)
            if (li.number == number) return li.name;
        return "?";
    };
    std::string out;
    // The output follows the caller's table order, not page order. Within a table, indexes are
    // sorted by name, so the text does not depend on index numbering; for example "..rC" sorts
    // before "PrimaryKey" because '.' sorts before 'P'.
    for (const std::string& table : tables) {
        for (const auto& [page, def] : defs) {
            if (names[page] != table) continue;
            auto logical = def.logical_indexes;
            std::sort(logical.begin(), logical.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
            for (const auto& li : logical) {
                out += table + "." + li.name + " type " + std::to_string(li.index_type);
                // at() throws if a logical index names a real index that does not exist.
                const auto& ri = def.real_indexes.at(li.real_number);
                out += " real(";
                // There are at most 10 column slots, and 0xFFFF ends the list early. A zero order
                // prints " desc"; each column is followed by a comma, so one column prints as
                // "real(id,)".
                for (std::size_t k = 0; k < 10 && ri.columns[k] != 0xFFFF; ++k) {
                    for (const auto& c : def.columns)
                        if (c.number == ri.columns[k]) out += c.name + (ri.orders[k] ? "" : " desc") + ",";
                }
                out += ") flags " + std::to_string(ri.flags);
                // A zero fk_type means the index serves no relationship, so its cascade bytes are
                // not printed. Otherwise the line shows the update byte then the delete byte; for
                // example, "cascade 01" means deletes cascade and updates do not.
                if (li.fk_type != 0) {
                    out += " side " + std::to_string(li.fk_type) + " other " + names[li.fk_table] + "." +
                           logical_name(li.fk_table, li.fk_index) + " cascade " + std::to_string(li.cascade_updates) +
                           std::to_string(li.cascade_deletes);
                }
                out += "\n";
            }
        }
    }
    return out;
}

// One line per relationship the engine reads back, in the engine's order. rfind at position 0 is a
// prefix test, so an empty prefix keeps every relationship.
std::string relationship_rows(const std::filesystem::path& path, const std::string& name_prefix) {
    auto db = jet::database::open(path, true);
    std::string out;
    for (const auto& r : db->relationships()) {
        if (r.name.rfind(name_prefix, 0) != 0) continue;
        // Each column is followed by a comma, giving for example "Table1(otherfk1,) ->
        // Table2(id,)".
        out += r.name + " grbit " + std::to_string(r.flags) + " " + r.table + "(";
        for (const auto& c : r.columns) out += c + ",";
        out += ") -> " + r.referenced_table + "(";
        for (const auto& c : r.referenced_columns) out += c + ",";
        out += ")\n";
    }
    return out;
}

// Relationship rows of MSysObjects: name, parent and flags, with their permission-row count.
std::string relationship_catalog(const std::filesystem::path& path, const std::string& name_prefix) {
    index_test::mdb_file mdb(path);
    const auto listed = mdb.tables();
    // Table name to definition page; at() throws if MSysObjects or MSysACEs is not listed.
    std::map<std::string, uint32_t> pages(listed.begin(), listed.end());
    auto objects = mdb.table(pages.at("MSysObjects"));
    auto aces = mdb.table(pages.at("MSysACEs"));
    std::map<int64_t, int> ace_count;
    // Counts ACE rows per object id, taken from column 0 of each row.
    for (const auto& row : mdb.rows(aces)) ++ace_count[row.values[0].i];
    std::string out;
    for (const auto& row : mdb.rows(objects)) {
        const auto& v = row.values;
        // Only rows whose fourth value is 8 and whose name starts with the prefix are kept.
        if (v[3].i != 8 || v[2].text.rfind(name_prefix, 0) != 0) continue;
        // "synthetic" is 1 when the top bit of the object id is set. "aces" is 1 when at least one
        // ACE row carries this id; the count itself is not printed.
        out += v[2].text + " parent " + std::to_string(uint32_t(v[1].i)) + " flags " + std::to_string(v[7].i) +
               " synthetic " + std::to_string((uint32_t(v[0].i) & 0x80000000u) != 0) + " aces " +
               std::to_string(ace_count[v[0].i] > 0) + "\n";
    }
    return out;
}

TEST(Relationships, WrittenAsAccessWroteTheFixture) {
    VKP_REQUIRE_SHARED(shared);
    const auto fixture = shared / "fixtures/access/multitable-fk-indexTestV2000.mdb";
    vkp::test::scratch_dir dir;
    const auto path = dir / "fk.mdb";
    write_fixture_shape(path);

    const std::vector<std::string> tables = {"Table1", "Table2", "Table3"};
    const std::string shape = logical_index_shape(path, tables);
    // The whole shape must equal the fixture's. The find below also pins one expected line, so two
    // equally empty or broken shapes cannot pass.
    EXPECT_EQ(shape, logical_index_shape(fixture, tables));
    // Table2, the referenced side, gets a "..rC" index on id. It is side 1, it points back at
    // Table1's Table2Table1 index, and it cascades deletes only.
    EXPECT_NE(shape.find("Table2..rC type 2 real(id,) flags 137 side 1 other Table1.Table2Table1 cascade 01"),
              std::string::npos)
        << shape;
    EXPECT_EQ(relationship_rows(path, "Table"), relationship_rows(fixture, "Table"));
    // The delete-cascade relationship reads back grbit 4096 and the update-cascade one reads back
    // 256.
    EXPECT_EQ(relationship_rows(path, "Table"),
              "Table2Table1 grbit 4096 Table1(otherfk1,) -> Table2(id,)\n"
              "Table3Table1 grbit 256 Table1(otherfk2,) -> Table3(id,)\n");
    EXPECT_EQ(relationship_catalog(path, "Table"), relationship_catalog(fixture, "Table"));
    // Both catalog rows hang under relationships_container, have the top id bit set and own
    // permission rows.
    EXPECT_EQ(relationship_catalog(path, "Table"),
              "Table2Table1 parent " + std::to_string(relationships_container) + " flags 0 synthetic 1 aces 1\n" +
                  "Table3Table1 parent " + std::to_string(relationships_container) + " flags 0 synthetic 1 aces 1\n");

    index_test::coverage cov;
    // Every index in the file, the added relationship indexes included, must hold exactly the
    // table's rows.
    index_test::expect_indexes_match_rows(path, cov);

    // mdbtools prints enforced relationships as constraints with their cascade rules.
    auto schema = vkp::test::run_command("mdb-schema " + vkp::test::shell_quote(path.string()) + " postgres 2>&1");
    // ASSERT stops the test here, so the searches below never run over the output of a failed
    // command.
    ASSERT_EQ(schema.status, 0) << schema.out;
    EXPECT_NE(schema.out.find("ALTER TABLE \"Table1\" ADD CONSTRAINT \"table1_otherfk1_fk\" FOREIGN KEY (\"otherfk1\") "
                              "REFERENCES \"Table2\"(\"id\") ON DELETE CASCADE"),
              std::string::npos)
        << schema.out;
    // Only the tail of the second constraint is matched, so its generated name is not checked.
    EXPECT_NE(schema.out.find("FOREIGN KEY (\"otherfk2\") REFERENCES \"Table3\"(\"id\") ON UPDATE CASCADE DEFERRABLE"),
              std::string::npos)
        << schema.out;
    // mdb-reader reads the relationship rows and every table's rows.
    auto read = vkp::test::read_with_mdb_reader(path, true, true);
    ASSERT_TRUE(read.ok) << read.error;
    const auto* rows = read.table("MSysRelationships");
    ASSERT_NE(rows, nullptr);
    // Exactly two rows. Row 0 must be the Table2 relationship and row 1 must carry the
    // update-cascade grbit.
    ASSERT_EQ(rows->rows.size(), 2u);
    EXPECT_EQ(rows->rows[0][std::size_t(rows->column_index("szReferencedObject"))], "Table2");
    EXPECT_EQ(rows->rows[1][std::size_t(rows->column_index("grbit"))], "256");
    ASSERT_NE(read.table("Table1"), nullptr);
    EXPECT_EQ(read.table("Table1")->rows.size(), 4u);
}

// Parent has a composite primary key on (a, b). Its note column has an index that is not unique,
// which makes note unusable as an enforced target.
jet::table_def parent_def() {
    jet::table_def t;
    t.name = "Parent";
    t.columns = {col("a", column_type::long_integer), col("b", column_type::text, 20),
                 col("note", column_type::text, 20)};
    t.indexes = {idx("PrimaryKey", {0, 1}, true), idx("note", {2}, false, false)};
    return t;
}

// Only id is indexed. pa and pb are meant to pair with Parent's a and b, listed in the order (pa,
// pb).
jet::table_def child_def() {
    jet::table_def t;
    t.name = "Child";
    t.columns = {col("id", column_type::long_integer), col("pb", column_type::text, 20),
                 col("pa", column_type::long_integer), col("up", column_type::long_integer),
                 col("note", column_type::text, 10)};
    t.indexes = {idx("PrimaryKey", {0}, true)};
    return t;
}

TEST(Relationships, CompositeSelfAndUnenforcedReadBackAndTheirIndexesHoldTheRows) {
    vkp::test::scratch_dir dir;
    const auto path = dir / "keys.mdb";
    const int rows = 700;  // more than one data page, so entries come from several pages
    {
        auto db = jet::database::create(path);
        jet::table& parent = db->create_table(parent_def());
        jet::table& child = db->create_table(child_def());
        std::vector<std::string> keys;
        for (int i = 0; i < 50; ++i) keys.push_back("k" + std::to_string(i));
        // Parent row i holds a = i % 7 and b = "k" + i. The pair is unique because b is; for
        // example, i = 9 gives (2, "k9").
        for (int i = 0; i < 50; ++i)
            parent.append(std::vector<value_ref>{value_ref::of_int(i % 7), value_ref::of_text(keys[std::size_t(i)]),
                                                 value_ref::of_text("p")});
        for (int i = 1; i <= rows; ++i) {
            // Every tenth child has a null pb, so part of its composite key is null.
            const bool no_key = i % 10 == 0;
            // pb = keys[i % 50] and pa = (i % 50) % 7 match a Parent row; for example, i = 59
            // gives ("k9", 2). up = i / 2 names an existing earlier id (1..350). Row 1 has no up.
            child.append(std::vector<value_ref>{
                value_ref::of_int(i), no_key ? value_ref::null() : value_ref::of_text(keys[std::size_t(i % 50)]),
                value_ref::of_int((i % 50) % 7), i > 1 ? value_ref::of_int(i / 2) : value_ref::null(),
                value_ref::of_text("c")});
        }
        // Columns pair by position: pa with a, and pb with b.
        db->create_relationship({"ChildParent",
                                 "Child",
                                 {"pa", "pb"},
                                 "Parent",
                                 {"a", "b"},
                                 jet::relation_flag::update_cascade | jet::relation_flag::delete_cascade});
        // ChildUp is a self-reference: Child.up refers to Child.id.
        db->create_relationship({"ChildUp", "Child", {"up"}, "Child", {"id"}, jet::relation_flag::delete_set_null});
        // Notes joins two non-unique columns, which only an unenforced relationship allows.
        db->create_relationship({"Notes", "Child", {"note"}, "Parent", {"note"}, jet::relation_flag::dont_enforce});
        db->close();
    }
    // ChildParent asked for both cascades and reads 4352, which is 4096 + 256. Set-null reads 8192
    // and dont_enforce reads 2.
    EXPECT_EQ(relationship_rows(path, ""),
              "ChildParent grbit 4352 Child(pa,pb,) -> Parent(a,b,)\n"
              "ChildUp grbit 8192 Child(up,) -> Child(id,)\n"
              "Notes grbit 2 Child(note,) -> Parent(note,)\n");
    const std::string shape = logical_index_shape(path, {"Parent", "Child"});
    // Notes adds no logical index on either table. Parent's "..rC" reuses the (a, b) columns of
    // its primary key. Child gets one "..rC" on id, for ChildUp's referenced side. Set-null shows
    // as 2 in the delete byte.
    EXPECT_EQ(shape,
              "Parent..rC type 2 real(a,b,) flags 137 side 1 other Child.ChildParent cascade 11\n"
              "Parent.PrimaryKey type 1 real(a,b,) flags 137\n"
              "Parent.note type 0 real(note,) flags 128\n"
              "Child..rC type 2 real(id,) flags 137 side 1 other Child.ChildUp cascade 02\n"
              "Child.ChildParent type 2 real(pa,pb,) flags 128 side 2 other Parent..rC cascade 11\n"
              "Child.ChildUp type 2 real(up,) flags 128 side 2 other Child..rC cascade 02\n"
              "Child.PrimaryKey type 1 real(id,) flags 137\n");
    index_test::coverage cov;
    index_test::expect_indexes_match_rows(path, cov);
    // Deletes that set null, as the engine reads them back from the index and the row.
    {
        auto db = jet::database::open(path, true);
        const jet::index_def* up = nullptr;
        jet::table* child = db->find_table("Child");
        ASSERT_NE(child, nullptr);
        // Finds the ChildUp index as the engine itself decodes it, apart from the raw tdef decode
        // above.
        for (const jet::index_def& index : child->def().indexes)
            if (index.name == "ChildUp") up = &index;
        ASSERT_NE(up, nullptr);
        // Set-null is kept apart from cascading deletes: one flag is set and the other is not.
        EXPECT_TRUE(up->foreign_key.cascade_null);
        EXPECT_FALSE(up->foreign_key.cascade_deletes);
    }

    // mdbtools knows no rule for deletes that set null: it prints the enforced constraint.
    auto schema = vkp::test::run_command("mdb-schema " + vkp::test::shell_quote(path.string()) + " postgres 2>&1");
    // The constraint is printed with no ON DELETE clause, only DEFERRABLE.
    EXPECT_NE(schema.out.find("FOREIGN KEY (\"up\") REFERENCES \"Child\"(\"id\") DEFERRABLE"), std::string::npos)
        << schema.out;
    // The unenforced relationship appears only as a SQL comment, not as a constraint.
    EXPECT_NE(schema.out.find(
                  "-- Relationship from \"Child\" (\"note\") to \"Parent\"(\"note\") does not enforce integrity."),
              std::string::npos)
        << schema.out;
}

TEST(Relationships, RefusedAsJetRefusesThem) {
    vkp::test::scratch_dir dir;
    auto db = jet::database::create(dir / "refused.mdb");
    db->create_table(parent_def());
    db->create_table(child_def());
    // "Taken" occupies that name, so the upper-case "TAKEN" case below tests whether name clashes
    // ignore case.
    db->create_relationship({"Taken", "Child", {"up"}, "Child", {"id"}, 0});
    // Each case gives a label for messages, the relationship to try and the error code Jet gives
    // for it.
    struct {
        const char* what;
        jet::relationship_def def;
        jet::jet_error_code code;
    } cases[] = {
        {"missing table", {"R1", "Nope", {"id"}, "Child", {"id"}, 0}, jet::jet_error_code::object_not_found},
        {"missing column", {"R2", "Child", {"nope"}, "Child", {"id"}, 0}, jet::jet_error_code::index_column_missing},
        {"name taken, case ignored",
         {"TAKEN", "Child", {"pa"}, "Child", {"id"}, 0},
         jet::jet_error_code::object_exists},
        {"bad name", {"a.b", "Child", {"pa"}, "Child", {"id"}, 0}, jet::jet_error_code::invalid_name},
        {"pairs differ in number",
         {"R3", "Child", {"pa", "pb"}, "Parent", {"a"}, 0},
         jet::jet_error_code::relationship_types},
        {"types differ", {"R4", "Child", {"pb"}, "Child", {"id"}, 0}, jet::jet_error_code::relationship_types},
        {"no unique index", {"R5", "Child", {"note"}, "Parent", {"note"}, 0}, jet::jet_error_code::no_unique_index},
    };
    // Each case must throw jet_error with its own code; one that returns normally is reported as
    // accepted. Any other exception type escapes the loop and fails the test.
    for (const auto& c : cases) {
        try {
            db->create_relationship(c.def);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const jet::jet_error& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
        }
    }
    // Not enforced, types and unique indexes do not matter.
    EXPECT_NO_THROW(
        db->create_relationship({"R6", "Child", {"pb"}, "Child", {"id"}, jet::relation_flag::dont_enforce}));
    // Only Taken and R6 exist, so none of the refused cases left a relationship behind.
    EXPECT_EQ(db->relationships().size(), 2u);
    db->close();
}

}  // namespace

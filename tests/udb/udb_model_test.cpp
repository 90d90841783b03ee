/*
 * Tests the base classes of the database layer through minimal subclasses. plain_database holds a
 * list of table names, plain_recordset only counts appended records, and plain_engine opens
 * nothing, so whatever behaviour is observed comes from the bases. Name lookups for tables,
 * columns and indexes ignore case, and each lookup of a missing name raises an assertion report
 * tied to its source and line. Further tests cover trace output, default values, value types,
 * ownership through base pointers, and the engine's file checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "udb/udb_database.hpp"
#include "udb/udb_engine.hpp"
#include "udb_trace_capture.hpp"

namespace {

// The text of the assertion report a call raises, or a note that it raised none.
std::string assertion_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const tk_mail_assertion& e) {
        return e.what();
    }
    return "no assertion";
}

// Expected report text, built with tk_mail_assertion itself so the test does not spell out the
// prefix.
std::string report(const char* source, int line) { return tk_mail_assertion(source, line).what(); }

// Leaves the cursor and storage of udb_recordset as they are. append_record only raises the base's
// rec_count_.
class plain_recordset : public udb_recordset {
public:
    using udb_recordset::udb_recordset;
    void append_record(const udb_record&) override { ++rec_count_; }
};

class plain_database : public udb_database {
public:
    // Fills the base's tables_ directly so the lookups have names to search.
    explicit plain_database(std::vector<std::string> tables) : udb_database("db", udb_mode_read_write) {
        tables_ = std::move(tables);
    }
    // Records the name and ignores the schema and indexes, returning a fresh empty record set.
    // get_table does not check that the name exists.
    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema&,
                                                const udb_indexes&) override {
        tables_.push_back(name);
        return std::make_unique<plain_recordset>(name);
    }
    std::unique_ptr<udb_recordset> get_table(const std::string& name, std::uint32_t) override {
        return std::make_unique<plain_recordset>(name);
    }
};

class plain_engine : public udb_engine {
public:
    // Neither method opens anything, so only the base's file-level operations can be tested.
    std::unique_ptr<udb_database> create_db(const std::string&) override { return nullptr; }
    std::unique_ptr<udb_database> open_db(const std::string&, std::uint32_t, const std::string&) override {
        return nullptr;
    }
};

// A value that counts the live instances, to see records destroy theirs through the base.
class counted_value : public udb_field_value {
public:
    // Shared across all instances, and reset by the test that reads it.
    static inline int alive = 0;
    counted_value(std::string name, ole_variant value)
        : udb_field_value(std::move(name), 4, std::move(value), false, false) {
        ++alive;
    }
    ~counted_value() override { --alive; }
    VARTYPE get_vartype() const override { return VT_I4; }  // the column's type, not the value's
};

// Three columns: ID with both flags set, a text column with a default, and a decimal column with
// precision 18 and scale 4.
udb_schema sample_schema() {
    udb_schema schema;
    schema.add_field(udb_field(11, "ID", VT_I4, true, true));
    schema.add_field(udb_field(50, "Name", VT_BSTR, false, false, ole_variant("none")));
    schema.add_field(udb_field(20, "Price", VT_DECIMAL, false, false, ole_variant(), 0, 18, 4));
    return schema;
}

}  // namespace

// Each lookup traces its call, then one compare per stored name up to the first match, then a
// found or not-found line. "Order" does not match "Orders", so prefixes do not count. With no
// tables, only the call and the not-found line appear.
TEST(udb_database, finds_tables_with_case_ignored_and_traces_each_try) {
    udb_trace_capture trace;
    plain_database db({"Orders", "CUSTOMERS"});
    EXPECT_TRUE(db.is_table_exist("Customers"));
    EXPECT_FALSE(db.is_table_exist("Order"));
    plain_database empty({});
    EXPECT_FALSE(empty.is_table_exist("x"));
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{"udb_database::is_table_exist(Customers)", "tk_string::compare_no_case(Orders)",
                                        "tk_string::compare_no_case(CUSTOMERS)", "table exists",
                                        "udb_database::is_table_exist(Order)", "tk_string::compare_no_case(Orders)",
                                        "tk_string::compare_no_case(CUSTOMERS)", "table not found",
                                        "udb_database::is_table_exist(x)", "table not found"}));
}

// delete_tab matches the name without case and removes only that entry, leaving the others in
// their order.
TEST(udb_database, delete_tab_keeps_the_order_of_the_others) {
    plain_database db({"a", "B", "c"});
    EXPECT_TRUE(db.delete_tab("b"));
    EXPECT_EQ(db.tables(), (std::vector<std::string>{"a", "c"}));
}

// Each lookup of an absent table, column or index name raises the report for its own source and
// line, as do query and create_relationship on the base. The last case shows that present names
// written in another case raise nothing.
TEST(udb_model, broken_contracts_are_assertion_reports) {
    plain_database db({"a"});
    const udb_schema schema = sample_schema();
    udb_indexes indexes;
    indexes.add(udb_index{"PRIMARY", true, true, {"ID"}});
    struct {
        const char* what;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"delete_tab", [&] { db.delete_tab("b"); }, report("udb_db", 37)},
        {"query", [&] { db.query("SELECT 1"); }, report("udb_db", 60)},
        {"create_relationship", [&] { db.create_relationship(udb_foreign_key{}, t_names_map{}, true); },
         report("udb_db", 84)},
        {"find_field", [&] { schema.find_field("Cost"); }, report("udb_sche", 147)},
        {"get_field_size", [&] { schema.get_field_size("Cost"); }, report("udb_sche", 162)},
        {"get_field_type", [&] { schema.get_field_type("Cost"); }, report("udb_sche", 178)},
        {"get_index", [&] { indexes.get_index("KEY1"); }, report("udb_idx", 86)},
        {"present names",
         [&] {
             schema.find_field("price");
             indexes.get_index("primary");
             db.delete_tab("A");
         },
         "no assertion"},
    };
    for (const auto& c : cases) EXPECT_EQ(assertion_of(c.call), c.expected) << c.what;
}

// The base lists no foreign keys, and has_orphans returns true even for a key whose columns do not
// exist.
TEST(udb_database, engines_without_foreign_keys_list_none_and_enforce_nothing_on_a_guess) {
    plain_database db({"a"});
    EXPECT_TRUE(db.foreign_keys().empty());
    EXPECT_TRUE(db.has_orphans(udb_foreign_key{"fk", "a", {"x"}, "a", {"y"}}));
}

// Words are matched without case, and empty text falls back to restrict. The text form is upper
// case, with a space in SET NULL and SET DEFAULT.
TEST(udb_foreign_key, rules_from_sql_words) {
    struct {
        const char* text;
        udb_fk_rule rule;
        const char* back;
    } cases[] = {
        {"CASCADE", udb_fk_rule::cascade, "CASCADE"},
        {"set null", udb_fk_rule::set_null, "SET NULL"},
        {"SET DEFAULT", udb_fk_rule::set_default, "SET DEFAULT"},
        {"NO ACTION", udb_fk_rule::no_action, "NO ACTION"},
        {"RESTRICT", udb_fk_rule::restrict, "RESTRICT"},
        {"", udb_fk_rule::restrict, "RESTRICT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(udb_fk_rule_from_text(c.text), c.rule) << c.text;
        EXPECT_STREQ(udb_fk_rule_text(c.rule), c.back) << c.text;
    }
}

// Size, type and find lookups ignore case. Precision and scale are 0 where not given, and
// iteration follows the order in which fields were added.
TEST(udb_schema, looks_up_columns_with_case_ignored) {
    const udb_schema schema = sample_schema();
    EXPECT_EQ(schema.get_field_size("name"), 50u);
    EXPECT_EQ(schema.get_field_type("PRICE"), VT_DECIMAL);
    const udb_field& price = schema.find_field("price");
    EXPECT_EQ(price.precision, 18u);
    EXPECT_EQ(price.scale, 4u);
    EXPECT_EQ(schema.find_field("id").precision, 0u);
    std::vector<std::string> names;
    for (const udb_field& f : schema) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "Name", "Price"}));
}

// An empty variant and an empty string both mean no default, while the text "0" and the number 0
// each count as one.
TEST(udb_field, default_value_presence) {
    struct {
        ole_variant def;
        bool has;
    } cases[] = {
        {ole_variant(), false},
        {ole_variant(""), false},
        {ole_variant("0"), true},
        {ole_variant(0), true},
    };
    for (auto& c : cases) EXPECT_EQ(udb_field(1, "c", VT_BSTR, false, false, c.def).has_default(), c.has);
}

// The field takes name, size and the not-null flag from the value, and its type from the virtual
// get_vartype, so VT_I4 even though the value holds text. date_kind starts at 0, the second
// argument becomes the default, and the trace line shows vartype 3.
TEST(udb_field, from_a_value_takes_the_columns_description) {
    udb_trace_capture trace;
    counted_value value("qty", ole_variant("12"));
    value.b_not_null = true;
    const udb_field field(value, ole_variant(7));
    EXPECT_EQ(field.name, "qty");
    EXPECT_EQ(field.size, 4u);
    EXPECT_EQ(field.vartype, VT_I4);  // through the virtual get_vartype
    EXPECT_TRUE(field.b_not_null);
    EXPECT_EQ(field.date_kind, 0);
    EXPECT_EQ(field.def_value.to_string(), "7");
    const auto lines = trace.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Got field 'qty', vartype=3, size=4, b_not_null=1"), lines.end());
}

// The base get_vartype reports the held value's type: VT_EMPTY for a default-built value and
// VT_BSTR for text.
TEST(udb_field_value, base_type_is_the_type_of_the_value_held) {
    EXPECT_EQ(udb_field_value().get_vartype(), VT_EMPTY);
    EXPECT_EQ(udb_field_value("n", 3, ole_variant("abc"), false, false).get_vartype(), VT_BSTR);
    const ole_variant text("abc");
    udb_field_value copy("n", 3, text, true, false);
    EXPECT_EQ(copy.string_view(), "abc");
    EXPECT_EQ(text.string_view(), "abc");  // copied, not taken
}

// Index names are unique without case, so Key1 added after KEY1 is dropped and the first index
// stays. is_idx_field compares column names exactly, and after clean_indexes the name is
// acceptable again.
TEST(udb_indexes, names_ignore_case_but_index_columns_are_exact) {
    plain_recordset table("t");
    table.add_index(udb_index{"KEY1", true, false, {"ID"}});
    table.add_index(udb_index{"Key1", false, false, {"Name"}});
    ASSERT_EQ(table.indexes().size(), 1u);
    EXPECT_EQ(table.indexes().get_index("key1").column_names, std::vector<std::string>{"ID"});
    EXPECT_TRUE(table.indexes().is_idx_field("ID"));
    EXPECT_FALSE(table.indexes().is_idx_field("id"));
    EXPECT_FALSE(table.indexes().is_acceptable_name("kEy1"));
    table.clean_indexes();
    EXPECT_TRUE(table.indexes().empty());
    EXPECT_TRUE(table.indexes().is_acceptable_name("KEY1"));
}

// The base cursor has no records: moves do nothing harmful, get_record gives null, is_eof is true
// and the count is 0.
TEST(udb_recordset, base_cursor_is_at_the_end_with_no_record) {
    plain_recordset table("t");
    table.move_first();
    table.move_next();
    EXPECT_EQ(table.get_record(), nullptr);
    EXPECT_TRUE(table.is_eof());
    EXPECT_EQ(table.rec_count(), 0u);
}

// A record destroys the values it owns through base pointers, so alive is back to 0 once it goes
// out of scope. operator[] indexes values in the order they were added.
TEST(udb_model, owners_destroy_what_they_own) {
    counted_value::alive = 0;
    {
        auto record = std::make_unique<udb_record>();
        record->add_value(std::make_unique<counted_value>("a", ole_variant(1)));
        record->add_value(std::make_unique<counted_value>("b", ole_variant("text")));
        EXPECT_EQ(counted_value::alive, 2);
        EXPECT_EQ((*record)[1].to_string(), "text");
    }
    EXPECT_EQ(counted_value::alive, 0);

    // Databases and record sets handed out are destroyed through the base class.
    plain_database db({});
    std::unique_ptr<udb_recordset> table = db.create_table("t", sample_schema(), udb_indexes());
    // schema() gives a reference the caller can assign to.
    table->schema() = sample_schema();
    std::unique_ptr<udb_database> owned = std::make_unique<plain_database>(std::vector<std::string>{"x"});
    owned.reset();
    table.reset();
    // Only create_table added a name. Destroying the other objects left db's list unchanged.
    EXPECT_EQ(db.tables(), std::vector<std::string>{"t"});
}

// is_db_exist follows whether the file exists, and db_delete removes it. Deleting it again throws
// tk_exception_ex, whose text carries the system's "No such file" message.
TEST(udb_engine, base_file_operations) {
    vkp::test::scratch_dir dir;
    const std::string file = dir / "a.mdb";
    std::ofstream(file) << "x";
    plain_engine engine;
    EXPECT_TRUE(engine.is_db_exist(file));
    EXPECT_FALSE(engine.is_db_exist(dir / "missing.mdb"));
    engine.db_delete(file);
    EXPECT_FALSE(engine.is_db_exist(file));
    try {
        engine.db_delete(file);
        FAIL() << "deleting a missing file succeeded";
    } catch (const tk_exception_ex& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

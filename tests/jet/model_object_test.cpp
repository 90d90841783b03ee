// The DAO-shaped object model on real files: a database created through the engine's class
// factory, tables with every field type, defaults and indexes appended at once, rows added
// through append-only record sets and read back through read-only ones after reopening; the
// errors each refusal leaves in the engine's Errors collection.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/jet_errors.hpp"
#include "jet/model/model_interfaces.hpp"
#include "jet/model/model_support.hpp"
#include "ole/ole_bstr.hpp"
#include "ole/ole_com_ptr.hpp"
#include "ole/ole_com_runtime.hpp"
#include "ole/ole_variant.hpp"
#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_sites.hpp"

namespace {

using namespace jet::model;

// One field for table(). type and size go straight to CreateField. precision and scale are applied
// only when precision is nonzero. The defaults give an optional, non-auto-increment field with no
// default value.
struct field_spec {
    const char* name;
    int16_t type;
    int32_t size;
    bool required = false;
    const char* default_value = nullptr;
    bool auto_increment = false;
    int16_t precision = 0;
    int16_t scale = 0;
};

class ModelObject : public ::testing::Test {
protected:
    void SetUp() override {
        // COM must be initialized and the engine class registered before CoCreateInstance can find
        // clsid_engine_36 in-process.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        register_engine_class();
        ASSERT_EQ(CoCreateInstance(clsid_engine_36, nullptr, CLSCTX_INPROC_SERVER, iid_engine, engine.out_void()),
                  S_OK);
    }
    void TearDown() override {
        // The engine is released while COM is still initialized; releasing it after CoUninitialize
        // would call into an uninitialized runtime.
        engine.reset();
        CoUninitialize();
    }

    // Number and description of Errors item 0.
    std::pair<int32_t, std::string> last_error() {
        ole_com_ptr<Errors> errors;
        EXPECT_EQ(engine->get_Errors(errors.out()), S_OK);
        ole_com_ptr<Error> error;
        EXPECT_EQ(errors->get_Item(ole_variant(int32_t(0)).variant(), error.out()), S_OK);
        // When the collection has no item 0, this returns {0, ""} instead of dereferencing a null
        // pointer.
        if (!error) return {0, ""};
        int32_t number = 0;
        ole_bstr text;
        error->get_Number(&number);
        error->get_Description(text.out());
        return {number, text.str()};
    }

    ole_com_ptr<Database> create(const std::string& name) {
        ole_com_ptr<Database> db;
        ole_bstr path((dir / name).string());
        // The locale string is passed through unchanged as the database's locale argument; the
        // options argument is an empty variant.
        ole_bstr locale(";LANGID=0x0409;CP=1252;COUNTRY=0");
        // EXPECT rather than ASSERT, so a failure returns a null pointer, and each caller checks
        // it with ASSERT_TRUE.
        EXPECT_EQ(engine->CreateDatabase(path.get(), locale.get(), ole_variant().variant(), db.out()), S_OK);
        return db;
    }

    ole_com_ptr<Database> open(const std::string& name, bool read_only) {
        ole_com_ptr<Database> db;
        ole_bstr path((dir / name).string());
        // The arguments are not exclusive, read_only as given, and an empty connect string.
        EXPECT_EQ(engine->OpenDatabase(path.get(), ole_variant(false).variant(), ole_variant(read_only).variant(),
                                       ole_variant("").variant(), db.out()),
                  S_OK);
        return db;
    }

    // A new table definition with the fields given (not yet appended).
    ole_com_ptr<TableDef> table(Database* db, const std::string& name, const std::vector<field_spec>& specs) {
        ole_com_ptr<TableDef> def;
        // Attributes 0 and empty source and connect texts give a plain local table.
        EXPECT_EQ(db->CreateTableDef(ole_variant(name).variant(), ole_variant(int32_t(0)).variant(),
                                     ole_variant("").variant(), ole_variant("").variant(), def.out()),
                  S_OK);
        ole_com_ptr<Fields> fields;
        def->get_Fields(fields.out());
        for (const auto& s : specs) {
            ole_com_ptr<Field> f;
            EXPECT_EQ(def->CreateField(ole_variant(s.name).variant(), ole_variant(int32_t(s.type)).variant(),
                                       ole_variant(s.size).variant(), f.out()),
                      S_OK)
                << s.name;
            // A failed CreateField has already been reported; the rest is skipped so that a null
            // field is not used.
            if (!f) continue;
            // Precision and scale are set before the field is appended. Required, AllowZeroLength,
            // the default and the auto-increment flag are set after Append, on the field already
            // in the collection.
            if (s.precision) {
                f->put_Precision(s.precision);
                f->put_Scale(s.scale);
            }
            EXPECT_EQ(fields->Append(f.get()), S_OK) << s.name;
            f->put_Required(s.required ? 1 : 0);
            // Every field allows zero-length text, so empty strings are never what refuses a value
            // in these tests.
            f->put_AllowZeroLength(1);
            if (s.default_value) f->put_DefaultValue(ole_variant(s.default_value).variant());
            if (s.auto_increment) {
                int32_t a = 0;
                // The current attributes are read first and the auto-increment bit is ORed in, so
                // the other attribute bits are kept.
                f->get_Attributes(&a);
                f->put_Attributes(a | db_auto_incr_field);
            }
        }
        return def;
    }

    void add_index(TableDef* def, const std::string& name, const std::vector<std::string>& columns, bool primary,
                   bool unique) {
        ole_com_ptr<Index> index;
        ASSERT_EQ(def->CreateIndex(ole_variant(name).variant(), index.out()), S_OK);
        ole_variant fv;
        ASSERT_EQ(index->get_Fields(fv.out()), S_OK);
        ole_com_ptr<IndexFields> fields;
        // The index's Fields property arrives as a VARIANT holding an IDispatch, and must be
        // queried for IndexFields before anything can be appended.
        ASSERT_EQ(fv.variant().pdispVal->QueryInterface(iid_index_fields, fields.out_void()), S_OK);
        for (const auto& c : columns) {
            ole_com_ptr<Field> f;
            ASSERT_EQ(index->CreateField(ole_variant(c).variant(), ole_variant(int32_t(4)).variant(),
                                         ole_variant(int32_t(4)).variant(), f.out()),
                      S_OK);
            ASSERT_EQ(fields->Append(f.get()), S_OK);
        }
        // VARIANT_BOOL true is -1, not 1.
        index->put_Primary(primary ? -1 : 0);
        index->put_Unique(unique ? -1 : 0);
        ole_com_ptr<Indexes> indexes;
        def->get_Indexes(indexes.out());
        ASSERT_EQ(indexes->Append(index.get()), S_OK);
    }

    // Returns the HRESULT rather than asserting on it, because some tests expect the append to be
    // refused.
    HRESULT append_table(Database* db, TableDef* def) {
        ole_com_ptr<TableDefs> tables;
        EXPECT_EQ(db->get_TableDefs(tables.out()), S_OK);
        return tables->Append(def);
    }

    // Rows are reached through a query definition selecting every column from the bracketed table
    // name, opened as a dynaset. options picks append-only or read-only. If the query cannot be
    // created, this returns a null pointer.
    ole_com_ptr<Recordset> records(Database* db, const std::string& table, int16_t options) {
        ole_com_ptr<QueryDef> query;
        EXPECT_EQ(db->CreateQueryDef(ole_variant("").variant(), ole_variant("SELECT * FROM [" + table + "]").variant(),
                                     query.out()),
                  S_OK);
        ole_com_ptr<Recordset> rs;
        if (query) {
            EXPECT_EQ(query->OpenRecordset(ole_variant(int16_t(db_open_dynaset)).variant(),
                                           ole_variant(options).variant(), rs.out()),
                      S_OK);
        }
        return rs;
    }

    // Assigns through Collect by column name and returns the HRESULT, since refused assignments
    // are part of what the tests check.
    HRESULT put(Recordset* rs, const std::string& column, const ole_variant& value) {
        return rs->put_Collect(ole_variant(column).variant(), value.variant());
    }

    ole_variant get(Recordset* rs, const std::string& column) {
        ole_variant v;
        EXPECT_EQ(rs->get_Collect(ole_variant(column).variant(), v.out()), S_OK) << column;
        return v;
    }

    // Each test gets its own scratch directory for its database files. engine is declared after
    // dir and is also reset in TearDown, so it is released before the directory is destroyed.
    vkp::test::scratch_dir dir;
    ole_com_ptr<DBEngine> engine;
};

TEST_F(ModelObject, TablesWithIndexesRoundTrip) {
    {
        auto db = create("people.mdb");
        ASSERT_TRUE(db);
        auto def = table(db.get(), "People",
                         {{"ID", db_long, 4, true, nullptr, true},
                          {"Name", db_text, 20, true},
                          {"Score", db_double, 8, false, "0"},
                          {"Born", db_date, 8},
                          {"Note", db_memo, 0, false, "\"none\""},
                          {"Photo", db_long_binary, 0},
                          {"Amount", db_decimal, 0, false, nullptr, false, 12, 2},
                          {"Active", db_boolean, 1}});
        // A primary key on ID and a unique non-primary index on Name, both appended to the
        // definition before the table itself is appended.
        add_index(def.get(), "PrimaryKey", {"ID"}, true, true);
        add_index(def.get(), "ByName", {"Name"}, false, true);
        // On failure, the engine's error description becomes the assertion message.
        ASSERT_EQ(append_table(db.get(), def.get()), S_OK) << last_error().second;

        auto rs = records(db.get(), "People", db_append_only);
        ASSERT_TRUE(rs);
        const char* names[] = {"Ann", "Bob", "Cy"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(rs->AddNew(), S_OK);
            // IDs are 10, 20 and 30. Score is given as text ("0.5" and so on) for conversion.
            // Amount "1234.567" goes into Decimal(12,2) and reads back later as 1234.57. Active
            // alternates Yes, No, Yes.
            ASSERT_EQ(put(rs.get(), "ID", ole_variant(int32_t(10 * (i + 1)))), S_OK);
            ASSERT_EQ(put(rs.get(), "Name", ole_variant(names[i])), S_OK);
            ASSERT_EQ(put(rs.get(), "Score", ole_variant(std::to_string(i) + ".5")), S_OK);
            ASSERT_EQ(put(rs.get(), "Born", ole_variant("2003-08-01")), S_OK);
            ASSERT_EQ(put(rs.get(), "Amount", ole_variant("1234.567")), S_OK);
            ASSERT_EQ(put(rs.get(), "Active", ole_variant(i % 2 == 0)), S_OK);
            ASSERT_EQ(rs->Update(db_update_regular, VARIANT_FALSE), S_OK) << last_error().second;
        }
        // The same name again, in another case: Jet's duplicate error, the row not stored.
        ASSERT_EQ(rs->AddNew(), S_OK);
        ASSERT_EQ(put(rs.get(), "ID", ole_variant(int32_t(40))), S_OK);
        ASSERT_EQ(put(rs.get(), "Name", ole_variant("BOB")), S_OK);
        EXPECT_TRUE(FAILED(rs->Update(db_update_regular, VARIANT_FALSE)));
        auto [number, text] = last_error();
        // 3022 is the duplicate number, and the full description is checked word for word,
        // including its double spaces.
        EXPECT_EQ(number, 3022);
        EXPECT_EQ(text,
                  "The changes you requested to the table were not successful because they would create duplicate "
                  "values in the index, primary key, or relationship.  Change the data in the field or fields that "
                  "contain duplicate data, remove the index, or redefine the index to permit duplicate entries and "
                  "try again.");
        // A name too long for its field fails the assignment.
        EXPECT_TRUE(FAILED(put(rs.get(), "Name", ole_variant(std::string(21, 'x')))));
        EXPECT_EQ(last_error().first, 3163);
        // A new row starts with every Yes/No field No, whatever the row before held.
        ASSERT_EQ(rs->AddNew(), S_OK);
        ASSERT_EQ(put(rs.get(), "ID", ole_variant(int32_t(50))), S_OK);
        ASSERT_EQ(put(rs.get(), "Name", ole_variant("Dee")), S_OK);
        ASSERT_EQ(rs->Update(db_update_regular, VARIANT_FALSE), S_OK) << last_error().second;
        // The record set is closed before its database.
        ASSERT_EQ(rs->Close(), S_OK);
        ASSERT_EQ(db->Close(), S_OK);
    }

    auto db = open("people.mdb", true);
    ASSERT_TRUE(db);
    ole_com_ptr<TableDefs> tables;
    ASSERT_EQ(db->get_TableDefs(tables.out()), S_OK);
    ole_com_ptr<TableDef> def;
    // Asking for "people" finds the table "People", so the lookup ignores case.
    ASSERT_EQ(tables->get_Item(ole_variant("people").variant(), def.out()), S_OK);
    int32_t count = 0;
    def->get_RecordCount(&count);
    // Four rows: the three in the loop and "Dee". The refused "BOB" row was not stored.
    EXPECT_EQ(count, 4);

    ole_com_ptr<Fields> fields;
    def->get_Fields(fields.out());
    int16_t n = 0;
    fields->get_Count(&n);
    ASSERT_EQ(n, 8);
    struct expected_field {
        const char* name;
        int16_t type;
        int32_t size;
        bool required;
        bool auto_increment;
        const char* default_value;
    };
    // Auto-increment ID reads back as required. Amount was created with size 0 but reports 17.
    // Defaults come back as their text, and "" means none.
    const expected_field expected[] = {
        {"ID", db_long, 4, true, true, ""},
        {"Name", db_text, 20, true, false, ""},
        {"Score", db_double, 8, false, false, "0"},
        {"Born", db_date, 8, false, false, ""},
        {"Note", db_memo, 0, false, false, "\"none\""},
        {"Photo", db_long_binary, 0, false, false, ""},
        {"Amount", db_decimal, 17, false, false, ""},
        {"Active", db_boolean, 1, false, false, ""},
    };
    // Fields are read by position, so this also checks that they come back in creation order.
    for (int16_t i = 0; i < n; ++i) {
        ole_com_ptr<Field> f;
        ASSERT_EQ(fields->get_Item(ole_variant(int32_t(i)).variant(), f.out()), S_OK);
        ole_bstr name;
        f->get_Name(name.out());
        int16_t type = 0;
        int32_t size = 0, attributes = 0;
        VARIANT_BOOL required = 0;
        ole_variant def_value;
        f->get_Type(&type);
        f->get_Size(&size);
        f->get_Attributes(&attributes);
        f->get_Required(&required);
        f->get_DefaultValue(def_value.out());
        EXPECT_EQ(name.str(), expected[i].name);
        EXPECT_EQ(type, expected[i].type) << expected[i].name;
        EXPECT_EQ(size, expected[i].size) << expected[i].name;
        EXPECT_EQ(required == -1, expected[i].required) << expected[i].name;
        EXPECT_EQ((attributes & db_auto_incr_field) != 0, expected[i].auto_increment) << expected[i].name;
        EXPECT_EQ(def_value.to_string(), expected[i].default_value) << expected[i].name;
    }

    ole_com_ptr<Indexes> indexes;
    def->get_Indexes(indexes.out());
    int16_t index_count = 0;
    indexes->get_Count(&index_count);
    ASSERT_EQ(index_count, 2);
    ole_com_ptr<Index> by_name;
    ASSERT_EQ(indexes->get_Item(ole_variant("ByName").variant(), by_name.out()), S_OK);
    VARIANT_BOOL primary = 0, unique = 0;
    by_name->get_Primary(&primary);
    by_name->get_Unique(&unique);
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(unique, -1);
    ole_variant fv;
    ASSERT_EQ(by_name->get_Fields(fv.out()), S_OK);
    // Index.Fields is a dispatch variant here as well, and each item in it is queried for Field in
    // turn.
    ASSERT_EQ(fv.vartype(), VT_DISPATCH);
    ole_com_ptr<IndexFields> index_fields;
    ASSERT_EQ(fv.variant().pdispVal->QueryInterface(iid_index_fields, index_fields.out_void()), S_OK);
    ole_variant item;
    ASSERT_EQ(index_fields->get_Item(ole_variant(int32_t(0)).variant(), item.out()), S_OK);
    ole_com_ptr<Field> column;
    ASSERT_EQ(item.variant().pdispVal->QueryInterface(iid_field, column.out_void()), S_OK);
    ole_bstr column_name;
    column->get_Name(column_name.out());
    EXPECT_EQ(column_name.str(), "Name");

    auto rs = records(db.get(), "People", db_read_only);
    ASSERT_TRUE(rs);
    std::vector<std::string> seen;
    VARIANT_BOOL eof = 0;
    // The loop reads EOF before each row and after each MoveNext, so an empty table would add
    // nothing.
    for (rs->get_EOF(&eof); !eof; rs->get_EOF(&eof)) {
        seen.push_back(get(rs.get(), "Name").to_string() + "/" + get(rs.get(), "ID").to_string() + "/" +
                       get(rs.get(), "Amount").to_string() + "/" + get(rs.get(), "Born").to_string() + "/" +
                       get(rs.get(), "Active").to_string());
        EXPECT_EQ(get(rs.get(), "Photo").vartype(), VT_NULL);
        ASSERT_EQ(rs->MoveNext(), S_OK);
    }
    // Yes/No reads as "1" or "0" and Amount is rounded to two places. "Dee" got neither Born nor
    // Amount, so both are empty, and Active is 0 as the earlier comment requires.
    EXPECT_EQ(seen, (std::vector<std::string>{"Ann/10/1234.57/2003-08-01/1", "Bob/20/1234.57/2003-08-01/0",
                                              "Cy/30/1234.57/2003-08-01/1", "Dee/50///0"}));
    // Moving past the end fails with 3021. The following MovePrevious still reaches "Dee", the
    // last row.
    EXPECT_TRUE(FAILED(rs->MoveNext()));
    EXPECT_EQ(last_error().first, 3021);
    ASSERT_EQ(rs->MovePrevious(), S_OK);
    EXPECT_EQ(get(rs.get(), "Name").to_string(), "Dee");
    ASSERT_EQ(rs->MoveFirst(), S_OK);
    EXPECT_EQ(get(rs.get(), "Name").to_string(), "Ann");
    // A read-only record set takes no new rows.
    EXPECT_TRUE(FAILED(rs->AddNew()));
    // 3027 is the read-only refusal for AddNew.
    EXPECT_EQ(last_error().first, 3027);
}

TEST_F(ModelObject, DefinitionsJetRefuses) {
    auto db = create("refused.mdb");
    ASSERT_TRUE(db);
    ole_com_ptr<TableDef> def;
    // "T" is never given fields; it is used below for the empty-table refusal.
    ASSERT_EQ(db->CreateTableDef(ole_variant("T").variant(), ole_variant(int32_t(0)).variant(),
                                 ole_variant("").variant(), ole_variant("").variant(), def.out()),
              S_OK);
    // Jet 4 has no big integer: a table holding one is refused when it is appended.
    {
        auto wide = table(db.get(), "Big", {{"B", db_big_int, 8}});
        EXPECT_TRUE(FAILED(append_table(db.get(), wide.get())));
        EXPECT_EQ(last_error(), (std::pair<int32_t, std::string>{3259, "Invalid field data type."}));
    }
    // A table without fields cannot be appended.
    EXPECT_TRUE(FAILED(append_table(db.get(), def.get())));
    EXPECT_EQ(last_error().first, 3264);
    // The same field name twice (case ignored).
    auto twice = table(db.get(), "Twice", {{"A", db_long, 4}});
    ole_com_ptr<Field> again;
    ASSERT_EQ(twice->CreateField(ole_variant("a").variant(), ole_variant(int32_t(db_long)).variant(),
                                 ole_variant(int32_t(4)).variant(), again.out()),
              S_OK);
    ole_com_ptr<Fields> fields;
    twice->get_Fields(fields.out());
    EXPECT_TRUE(FAILED(fields->Append(again.get())));
    // CreateField accepts "a"; the clash with "A" is caught only when the field is appended to the
    // Fields collection.
    EXPECT_EQ(last_error().first, 3191);
    // Two primary keys.
    add_index(twice.get(), "P1", {"A"}, true, true);
    ole_com_ptr<Index> second;
    twice->CreateIndex(ole_variant("P2").variant(), second.out());
    ole_variant fv;
    second->get_Fields(fv.out());
    ole_com_ptr<IndexFields> index_fields;
    fv.variant().pdispVal->QueryInterface(iid_index_fields, index_fields.out_void());
    ole_com_ptr<Field> column;
    // Type and size are passed as empty variants for this index field. The return codes of this
    // setup are not checked; only the final Append is.
    second->CreateField(ole_variant("A").variant(), ole_variant().variant(), ole_variant().variant(), column.out());
    index_fields->Append(column.get());
    second->put_Primary(-1);
    ole_com_ptr<Indexes> indexes;
    twice->get_Indexes(indexes.out());
    EXPECT_TRUE(FAILED(indexes->Append(second.get())));
    EXPECT_EQ(last_error().first, 3283);
    // The refused field and index do not stop this definition from being appended afterwards.
    ASSERT_EQ(append_table(db.get(), twice.get()), S_OK);
    // The table exists now.
    auto copy = table(db.get(), "TWICE", {{"A", db_long, 4}});
    EXPECT_TRUE(FAILED(append_table(db.get(), copy.get())));
    // "TWICE" clashes with the existing "Twice", so table names are compared ignoring case as
    // well.
    EXPECT_EQ(last_error().first, 3010);
}

TEST_F(ModelObject, RowSizeAndRequiredFields) {
    auto db = create("rows.mdb");
    ASSERT_TRUE(db);
    std::vector<field_spec> specs;
    // Ten 255-character text fields, whose names are filled in below.
    for (int i = 0; i < 10; ++i) specs.push_back({nullptr, db_text, 255});
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("T" + std::to_string(i));
    // names is fully built before any c_str is taken and never grows afterwards, so the pointers
    // stored in specs stay valid.
    for (int i = 0; i < 10; ++i) specs[i].name = names[i].c_str();
    specs.push_back({"Must", db_long, 4, true});
    auto def = table(db.get(), "Wide", specs);
    ASSERT_EQ(append_table(db.get(), def.get()), S_OK) << last_error().second;
    auto rs = records(db.get(), "Wide", db_append_only);
    ASSERT_TRUE(rs);

    // 255 Cyrillic letters take 510 bytes: the eighth such value no longer fits the row.
    std::string cyrillic;
    // Each letter is two UTF-8 bytes. Seven values take 3570 bytes in the row, and the eighth
    // would make 4080.
    for (int i = 0; i < 255; ++i) cyrillic += "\xD0\xB6";
    ASSERT_EQ(rs->AddNew(), S_OK);
    int refused = -1;
    // Each refused field is set back to an empty variant and the loop goes on. T8 and T9 are then
    // refused as well, while refused keeps only the first index.
    for (int i = 0; i < 10; ++i) {
        if (FAILED(put(rs.get(), names[i], ole_variant(cyrillic)))) {
            EXPECT_EQ(last_error(), (std::pair<int32_t, std::string>{3047, "Record is too large."}));
            if (refused < 0) refused = i;
            ASSERT_EQ(put(rs.get(), names[i], ole_variant()), S_OK);
        }
    }
    EXPECT_EQ(refused, 7);
    // Null in a required field fails at Update; a value then lets the row in.
    EXPECT_TRUE(FAILED(rs->Update(db_update_regular, VARIANT_FALSE)));
    // 3314 comes from Must, which is still null; the row stays pending, so assigning Must lets the
    // same row in.
    EXPECT_EQ(last_error().first, 3314);
    ASSERT_EQ(put(rs.get(), "Must", ole_variant(int32_t(1))), S_OK);
    ASSERT_EQ(rs->Update(db_update_regular, VARIANT_FALSE), S_OK) << last_error().second;
    // The record set is released before the database is closed.
    rs.reset();
    ASSERT_EQ(db->Close(), S_OK);

    auto reopened = open("rows.mdb", true);
    auto read = records(reopened.get(), "Wide", db_read_only);
    ASSERT_TRUE(read);
    // The first row read back holds the seventh value in T6, and T7, cleared after its refusal, is
    // null.
    EXPECT_EQ(get(read.get(), "T6").to_string(), cyrillic);
    EXPECT_EQ(get(read.get(), "T7").vartype(), VT_NULL);
    EXPECT_EQ(get(read.get(), "Must").to_string(), "1");
}

}  // namespace

// What the object model's boundary does with each kind of failure: the engine's own errors and
// failures of lower layers become the session's error and a failed HRESULT; a broken invariant,
// a fault of the code and running out of memory are not the file's fault and reach the caller
// as what they are.
TEST(ModelBoundary, EachKindOfFailureKeepsItsKind) {
    session s;
    // guarded runs the lambda against session s and turns what it throws into either an HRESULT
    // and an entry in s.errors(), or an exception passed on.
    auto call = [&](auto thrower) { return guarded(s, thrower); };

    // An engine error becomes the HRESULT for its number, and its number is recorded as error 0.
    EXPECT_EQ(call([] { fail(jet::jet_error_code::no_current_record); }),
              jet_hresult(static_cast<int32_t>(jet::jet_error_code::no_current_record)));
    ASSERT_EQ(s.errors().size(), 1u);
    EXPECT_EQ(s.errors()[0].number, static_cast<int32_t>(jet::jet_error_code::no_current_record));

    // A lower-layer exception becomes the io_error HRESULT, keeping its message as the
    // description. This second call replaces error 0.
    EXPECT_EQ(call([] { throw tk_exception("No space left on device"); }),
              jet_hresult(static_cast<int32_t>(jet::jet_error_code::io_error)));
    EXPECT_EQ(s.errors()[0].description, "No space left on device");

    // Running out of memory is rethrown unchanged, not recorded as a session error.
    EXPECT_THROW(call([] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        // A standard library exception is rethrown as tk_mail_assertion carrying the assertion
        // code checked below, not reported as the file's error.
        call([] { throw std::out_of_range("vector::_M_range_check"); });
        ADD_FAILURE() << "a fault of the code was reported as the file's";
    } catch (const tk_mail_assertion& e) {
        EXPECT_NE(std::string(e.what()).find(tk_assertion_code("mdl_supp", 30)), std::string::npos) << e.what();
    }
    try {
        // An assertion already raised inside the call passes through with its own site code, not
        // the boundary's.
        call([] { tk_assert_fail(tk_site::tk_fname_28); });
        ADD_FAILURE() << "an assertion report was swallowed";
    } catch (const tk_mail_assertion& e) {
        EXPECT_NE(std::string(e.what()).find(tk_assertion_code("tk_fname", 28)), std::string::npos) << e.what();
    }
}

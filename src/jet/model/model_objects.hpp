// The classes behind the interfaces of model_interfaces.hpp. Every object of one engine shares
// its session (the Errors list); every object of one database shares the open file through a
// db_handle, so that a table definition or record set outliving Close fails cleanly with
// "Object invalid or no longer set." instead of touching a closed file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.hpp"
#include "jet/model/model_convert.hpp"
#include "jet/model/model_interfaces.hpp"
#include "jet/model/model_object.hpp"
#include "jet/model/model_support.hpp"
#include "jet/table.hpp"

namespace jet::model {

struct db_handle {
    std::unique_ptr<jet::database> db;
    // The open database; "Object invalid or no longer set." after Close.
    jet::database& get() {
        if (!db || !db->is_open()) fail(jet_error_code::database_closed);
        return *db;
    }
    jet::table& table(const std::string& name);  // "Item not found in this collection." when absent
};
using db_ptr = std::shared_ptr<db_handle>;

// ---- engine and errors

class error_object final : public ole_object<Error> {
public:
    explicit error_object(error_entry entry) : entry_(std::move(entry)) {}
    HRESULT get_Number(int32_t* number) override;
    HRESULT get_Description(BSTR* text) override;

private:
    error_entry entry_;
};

class errors_object final : public ole_object<Errors> {
public:
    explicit errors_object(session_ptr s) : session_(std::move(s)) {}
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, Error** error) override;

private:
    session_ptr session_;
};

class engine_object final : public ole_object<DBEngine> {
public:
    engine_object();
    HRESULT get_Errors(Errors** errors) override;
    HRESULT CreateDatabase(BSTR name, BSTR locale, VARIANT option, Database** db) override;
    HRESULT OpenDatabase(BSTR name, VARIANT options, VARIANT read_only, VARIANT connect, Database** db) override;

private:
    session_ptr session_;
};

// ---- fields and indexes (definitions)

struct field_data {
    std::string name;
    int16_t type = db_text;
    int32_t size = 0;
    int32_t attributes = 0;
    std::string default_value;
    bool required = false;
    bool allow_zero_length = false;
    int16_t precision = 18;
    int16_t scale = 0;
    std::string foreign_name;  // fields of a relation
};

// DAO type of a stored column, and the field data of a stored column.
int16_t dao_type_of(column_type type);
field_data field_data_of(const column_def& column);

class field_object final : public ole_object<Field> {
public:
    field_object(session_ptr s, field_data data, bool stored)
        : session_(std::move(s)), data_(std::move(data)), stored_(stored) {}
    const field_data& data() const { return data_; }
    bool appended = false;  // belongs to a collection already

    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Type(int16_t* type) override;
    HRESULT put_Type(int16_t type) override;
    HRESULT get_Size(int32_t* size) override;
    HRESULT put_Size(int32_t size) override;
    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
    HRESULT get_Attributes(int32_t* attributes) override;
    HRESULT put_Attributes(int32_t attributes) override;
    HRESULT get_DefaultValue(VARIANT* value) override;
    HRESULT put_DefaultValue(VARIANT value) override;
    HRESULT get_Required(VARIANT_BOOL* required) override;
    HRESULT put_Required(VARIANT_BOOL required) override;
    HRESULT get_AllowZeroLength(VARIANT_BOOL* allow) override;
    HRESULT put_AllowZeroLength(VARIANT_BOOL allow) override;
    HRESULT get_Precision(int16_t* precision) override;
    HRESULT put_Precision(int16_t precision) override;
    HRESULT get_Scale(int16_t* scale) override;
    HRESULT put_Scale(int16_t scale) override;
    HRESULT get_ForeignName(BSTR* name) override;
    HRESULT put_ForeignName(BSTR name) override;

private:
    HRESULT change(const std::function<void()>& body);
    session_ptr session_;
    field_data data_;
    bool stored_;  // a field of a table already in the file: read only
};

// Shared by the Fields collection of a table definition and the Fields of an index.
class field_list {
public:
    std::vector<ref_ptr<field_object>> items;
    bool stored = false;
    field_object& at(const VARIANT& item) const;
    void append(IDispatch* object);  // "Cannot define field more than once." for a name twice
};

class fields_object final : public ole_object<Fields> {
public:
    explicit fields_object(session_ptr s) : session_(std::move(s)) {}
    field_list list;
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, Field** field) override;
    HRESULT Append(IDispatch* object) override;

private:
    session_ptr session_;
};

class index_fields_object final : public ole_object<IndexFields> {
public:
    explicit index_fields_object(session_ptr s) : session_(std::move(s)) {}
    field_list list;
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, VARIANT* field) override;
    HRESULT Append(IDispatch* object) override;

private:
    session_ptr session_;
};

class index_object final : public ole_object<Index> {
public:
    index_object(session_ptr s, std::string name, bool stored);
    std::string name;
    bool primary = false;
    bool unique = false;
    bool appended = false;
    ref_ptr<index_fields_object> fields;

    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Primary(VARIANT_BOOL* primary) override;
    HRESULT put_Primary(VARIANT_BOOL primary) override;
    HRESULT get_Unique(VARIANT_BOOL* unique) override;
    HRESULT put_Unique(VARIANT_BOOL unique) override;
    HRESULT get_Fields(VARIANT* fields) override;
    HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) override;

private:
    session_ptr session_;
    bool stored_;
};

class indexes_object final : public ole_object<Indexes> {
public:
    explicit indexes_object(session_ptr s) : session_(std::move(s)) {}
    std::vector<ref_ptr<index_object>> items;
    bool stored = false;
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, Index** index) override;
    HRESULT Append(IDispatch* object) override;

private:
    session_ptr session_;
};

// ---- tables

class tabledef_object final : public ole_object<TableDef> {
public:
    // A new definition (not yet in the file).
    tabledef_object(session_ptr s, std::string name, int32_t attributes);
    // A table of the file.
    tabledef_object(session_ptr s, db_ptr db, const jet::table& t);

    std::string name;
    int32_t attributes = 0;
    db_ptr db;  // set once the table is in the file
    ref_ptr<fields_object> fields;
    ref_ptr<indexes_object> indexes;

    // The storage definition of this new table; throws Jet's error for an invalid one.
    table_def build_def() const;
    void mark_stored(db_ptr in);

    HRESULT get_Name(BSTR* name) override;
    HRESULT get_Attributes(int32_t* attributes) override;
    HRESULT get_RecordCount(int32_t* count) override;
    HRESULT get_Fields(Fields** fields) override;
    HRESULT get_Indexes(Indexes** indexes) override;
    HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) override;
    HRESULT CreateIndex(VARIANT name, Index** index) override;

private:
    session_ptr session_;
};

class tabledefs_object final : public ole_object<TableDefs> {
public:
    tabledefs_object(session_ptr s, db_ptr db) : session_(std::move(s)), db_(std::move(db)) {}
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, TableDef** table) override;
    HRESULT Append(IDispatch* object) override;

private:
    session_ptr session_;
    db_ptr db_;
};

// ---- record sets

class recordset_object final : public ole_object<Recordset> {
public:
    recordset_object(session_ptr s, db_ptr db, std::string table, int16_t options);

    HRESULT AddNew() override;
    HRESULT get_Collect(VARIANT item, VARIANT* value) override;
    HRESULT put_Collect(VARIANT item, VARIANT value) override;
    HRESULT Update(int32_t type, VARIANT_BOOL force) override;
    HRESULT get_Fields(Fields** fields) override;
    HRESULT get_EOF(VARIANT_BOOL* eof) override;
    HRESULT get_BOF(VARIANT_BOOL* bof) override;
    HRESULT get_RecordCount(int32_t* count) override;
    HRESULT MoveFirst() override;
    HRESULT MoveNext() override;
    HRESULT MovePrevious() override;
    HRESULT Close() override;

    // For the record set's fields.
    jet::table& table();
    session& errors() { return *session_; }
    void read_value(std::size_t column, VARIANT* out);
    void assign(std::size_t column, const VARIANT& v);
    std::size_t column_of(const VARIANT& item);

private:
    void seek(std::size_t position);  // to row `position` from the start
    void assign_in(const table_def& def, std::size_t column, const VARIANT& v);
    std::size_t column_in(const table_def& def, const VARIANT& item) const;
    session_ptr session_;
    db_ptr db_;
    std::string table_name_;
    jet::table* table_ = nullptr;
    bool read_only_ = false;
    bool append_only_ = false;
    bool closed_ = false;
    // Reading.
    std::optional<jet::table::cursor> cursor_;
    std::vector<value> row_;
    std::size_t position_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    // Appending.
    bool adding_ = false;
    std::vector<cell> pending_;
    cell scratch_;  // the value being converted
    std::vector<value_ref> refs_;
    std::vector<value_ref> probe_;    // the row measured with a value that may not fit; kept for its room
    std::vector<std::size_t> bound_;  // upper bound of each pending cell's bytes in the row
    std::size_t bound_total_ = 0;
    std::size_t next_column_ = 0;
    std::vector<value_ref> blank_;  // the new row before any assignment
    std::size_t blank_size_ = 0;    // its bytes in a data page
};

class recordset_field final : public ole_object<Field> {
public:
    recordset_field(ref_ptr<recordset_object> rs, std::size_t column, field_data data)
        : rs_(std::move(rs)), column_(column), data_(std::move(data)) {}
    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Type(int16_t* type) override;
    HRESULT put_Type(int16_t type) override;
    HRESULT get_Size(int32_t* size) override;
    HRESULT put_Size(int32_t size) override;
    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
    HRESULT get_Attributes(int32_t* attributes) override;
    HRESULT put_Attributes(int32_t attributes) override;
    HRESULT get_DefaultValue(VARIANT* value) override;
    HRESULT put_DefaultValue(VARIANT value) override;
    HRESULT get_Required(VARIANT_BOOL* required) override;
    HRESULT put_Required(VARIANT_BOOL required) override;
    HRESULT get_AllowZeroLength(VARIANT_BOOL* allow) override;
    HRESULT put_AllowZeroLength(VARIANT_BOOL allow) override;
    HRESULT get_Precision(int16_t* precision) override;
    HRESULT put_Precision(int16_t precision) override;
    HRESULT get_Scale(int16_t* scale) override;
    HRESULT put_Scale(int16_t scale) override;
    HRESULT get_ForeignName(BSTR* name) override;
    HRESULT put_ForeignName(BSTR name) override;

private:
    HRESULT read_only();
    ref_ptr<recordset_object> rs_;
    std::size_t column_;
    field_data data_;
};

class recordset_fields final : public ole_object<Fields> {
public:
    explicit recordset_fields(ref_ptr<recordset_object> rs) : rs_(std::move(rs)) {}
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, Field** field) override;
    HRESULT Append(IDispatch* object) override;

private:
    ref_ptr<recordset_object> rs_;
};

class querydef_object final : public ole_object<QueryDef> {
public:
    querydef_object(session_ptr s, db_ptr db, std::string table)
        : session_(std::move(s)), db_(std::move(db)), table_(std::move(table)) {}
    HRESULT OpenRecordset(VARIANT type, VARIANT options, Recordset** recordset) override;

private:
    session_ptr session_;
    db_ptr db_;
    std::string table_;
};

// ---- relations

class relation_object final : public ole_object<Relation> {
public:
    // A new relation (appended later) or one of the file (read only).
    relation_object(session_ptr s, relationship_def def, bool stored);
    relationship_def def;  // columns filled from the fields when appended
    bool appended = false;
    ref_ptr<fields_object> fields;

    HRESULT get_Name(BSTR* name) override;
    HRESULT get_Table(BSTR* table) override;
    HRESULT get_ForeignTable(BSTR* table) override;
    HRESULT get_Attributes(int32_t* attributes) override;
    HRESULT get_Fields(Fields** fields) override;
    HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) override;

private:
    session_ptr session_;
};

class relations_object final : public ole_object<Relations> {
public:
    relations_object(session_ptr s, db_ptr db) : session_(std::move(s)), db_(std::move(db)) {}
    HRESULT get_Count(int16_t* count) override;
    HRESULT get_Item(VARIANT item, Relation** relation) override;
    HRESULT Append(IDispatch* object) override;

private:
    session_ptr session_;
    db_ptr db_;
};

class database_object final : public ole_object<Database> {
public:
    database_object(session_ptr s, std::unique_ptr<jet::database> db, std::string name);
    ~database_object() override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_TableDefs(TableDefs** tables) override;
    HRESULT CreateTableDef(VARIANT name, VARIANT attributes, VARIANT source_table, VARIANT connect,
                           TableDef** table) override;
    HRESULT CreateQueryDef(VARIANT name, VARIANT sql, QueryDef** query) override;
    HRESULT get_Relations(Relations** relations) override;
    HRESULT CreateRelation(VARIANT name, VARIANT table, VARIANT foreign_table, VARIANT attributes,
                           Relation** relation) override;
    HRESULT Close() override;

private:
    session_ptr session_;
    db_ptr db_;
    std::string name_;
};

// Hands out a new reference to obj through out (E_POINTER when out is null).
template <class I, class T>
HRESULT hand_out(const ref_ptr<T>& obj, I** out) {
    if (!out) return E_POINTER;
    *out = obj.template out<I>();
    return S_OK;
}

}  // namespace jet::model

// The DAO-shaped interfaces of the Jet engine: what the Access destination calls to create,
// fill and read .mdb files. Each interface mirrors the single-byte (ANSI) DAO interface of the
// same name and answers DAO's published interface identifier for it; every text crossing them
// is a BSTR holding UTF-8 bytes. Every method returns an HRESULT; a failure leaves Jet's
// description and number of the error in the engine's Errors collection.
#pragma once

#include <cstdint>

#include "ole/ole_variant_api.hpp"
#include "ole/ole_unknown.hpp"

namespace jet::model {

// DAO's identifiers: {000000xx-0000-0010-8000-00AA006D2EA4}; the even numbers are the
// single-byte interfaces.
constexpr GUID dao_guid(uint32_t number) {
    GUID g;
    g.Data1 = number;
    g.Data3 = 0x0010;
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4};
    for (int i = 0; i < 8; ++i) g.Data4[i] = tail[i];
    return g;
}
inline constexpr GUID clsid_engine_36 = dao_guid(0x00000100);
inline constexpr GUID iid_engine = dao_guid(0x00000020);
inline constexpr GUID iid_error = dao_guid(0x00000022);
inline constexpr GUID iid_errors = dao_guid(0x00000024);
inline constexpr GUID iid_recordset = dao_guid(0x00000030);
inline constexpr GUID iid_tabledef = dao_guid(0x00000048);
inline constexpr GUID iid_tabledefs = dao_guid(0x0000004A);
inline constexpr GUID iid_field = dao_guid(0x00000050);
inline constexpr GUID iid_fields = dao_guid(0x00000052);
inline constexpr GUID iid_index = dao_guid(0x00000058);
inline constexpr GUID iid_indexes = dao_guid(0x0000005A);
inline constexpr GUID iid_index_fields = dao_guid(0x0000005C);
inline constexpr GUID iid_database = dao_guid(0x00000070);
inline constexpr GUID iid_querydef = dao_guid(0x00000078);
inline constexpr GUID iid_relation = dao_guid(0x00000088);
inline constexpr GUID iid_relations = dao_guid(0x0000008A);

// DAO field types.
enum dao_type : int16_t {
    db_boolean = 1,
    db_byte = 2,
    db_integer = 3,
    db_long = 4,
    db_currency = 5,
    db_single = 6,
    db_double = 7,
    db_date = 8,
    db_binary = 9,
    db_text = 10,
    db_long_binary = 11,
    db_memo = 12,
    db_guid = 15,
    db_big_int = 16,
    db_decimal = 20,
    // Date/Time Extended (Access 2019 format): this model's own number, above DAO's types.
    db_date_time_ext = 26
};
// CreateDatabase's option: the file format. 64 and 128 are DAO's dbVersion40 (Jet 4) and
// dbVersion120 (Access 2007); the later ones are this engine's own.
inline constexpr int32_t db_version40 = 64;
inline constexpr int32_t db_version120 = 128;
inline constexpr int32_t db_version140 = 256;
inline constexpr int32_t db_version160 = 512;
inline constexpr int32_t db_version170 = 1024;
inline constexpr int32_t db_auto_incr_field = 16;  // Field.Attributes
// Field.Attributes, this engine's own: a Text field that widens to its longest value while the
// table is written (column_def::grows_to_fit).
inline constexpr int32_t db_grows_to_fit_field = 0x01000000;
// Field.Attributes, this engine's own: a field that becomes required when its table is
// finished unless a row stored null in it (column_def::required_unless_null).
inline constexpr int32_t db_required_unless_null_field = 0x02000000;
inline constexpr int32_t db_descending = 1;                        // Field.Attributes of an index's field
inline constexpr int32_t db_system_object = int32_t(0x80000002u);  // TableDef.Attributes
inline constexpr int32_t db_attached_table = 0x40000000;           // linked table
inline constexpr int16_t db_open_dynaset = 2;
inline constexpr int16_t db_read_only = 4;
inline constexpr int16_t db_append_only = 8;
inline constexpr int32_t db_update_regular = 1;
// Relation.Attributes.
inline constexpr int32_t db_relation_unique = 0x1;
inline constexpr int32_t db_relation_dont_enforce = 0x2;
inline constexpr int32_t db_relation_update_cascade = 0x100;
inline constexpr int32_t db_relation_delete_cascade = 0x1000;
inline constexpr int32_t db_relation_delete_set_null = 0x2000;

struct Error : IDispatch {
    static constexpr IID iid = iid_error;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Number(int32_t* number) = 0;
    virtual HRESULT get_Description(BSTR* text) = 0;
};

struct Errors : IDispatch {
    static constexpr IID iid = iid_errors;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, Error** error) = 0;
};

struct Field : IDispatch {
    static constexpr IID iid = iid_field;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Type(int16_t* type) = 0;
    virtual HRESULT put_Type(int16_t type) = 0;
    virtual HRESULT get_Size(int32_t* size) = 0;
    virtual HRESULT put_Size(int32_t size) = 0;
    virtual HRESULT get_Value(VARIANT* value) = 0;
    virtual HRESULT put_Value(VARIANT value) = 0;
    virtual HRESULT get_Attributes(int32_t* attributes) = 0;
    virtual HRESULT put_Attributes(int32_t attributes) = 0;
    virtual HRESULT get_DefaultValue(VARIANT* value) = 0;
    virtual HRESULT put_DefaultValue(VARIANT value) = 0;
    virtual HRESULT get_Required(VARIANT_BOOL* required) = 0;
    virtual HRESULT put_Required(VARIANT_BOOL required) = 0;
    virtual HRESULT get_AllowZeroLength(VARIANT_BOOL* allow) = 0;
    virtual HRESULT put_AllowZeroLength(VARIANT_BOOL allow) = 0;
    // Decimal fields: total digits (1 to 28) and digits after the point.
    virtual HRESULT get_Precision(int16_t* precision) = 0;
    virtual HRESULT put_Precision(int16_t precision) = 0;
    virtual HRESULT get_Scale(int16_t* scale) = 0;
    virtual HRESULT put_Scale(int16_t scale) = 0;
    // Fields of a relation: the paired field of the foreign (referencing) table.
    virtual HRESULT get_ForeignName(BSTR* name) = 0;
    virtual HRESULT put_ForeignName(BSTR name) = 0;
};

// Fields of a table definition or of a record set.
struct Fields : IDispatch {
    static constexpr IID iid = iid_fields;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, Field** field) = 0;
    virtual HRESULT Append(IDispatch* object) = 0;
};

// Fields of an index: items come back as VARIANTs holding the field's dispatch interface.
struct IndexFields : IDispatch {
    static constexpr IID iid = iid_index_fields;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, VARIANT* field) = 0;
    virtual HRESULT Append(IDispatch* object) = 0;
};

struct Index : IDispatch {
    static constexpr IID iid = iid_index;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Primary(VARIANT_BOOL* primary) = 0;
    virtual HRESULT put_Primary(VARIANT_BOOL primary) = 0;
    virtual HRESULT get_Unique(VARIANT_BOOL* unique) = 0;
    virtual HRESULT put_Unique(VARIANT_BOOL unique) = 0;
    // A VARIANT of type VT_DISPATCH holding the IndexFields collection.
    virtual HRESULT get_Fields(VARIANT* fields) = 0;
    virtual HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) = 0;
};

struct Indexes : IDispatch {
    static constexpr IID iid = iid_indexes;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, Index** index) = 0;
    virtual HRESULT Append(IDispatch* object) = 0;
};

struct TableDef : IDispatch {
    static constexpr IID iid = iid_tabledef;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Attributes(int32_t* attributes) = 0;
    virtual HRESULT get_RecordCount(int32_t* count) = 0;
    virtual HRESULT get_Fields(Fields** fields) = 0;
    virtual HRESULT get_Indexes(Indexes** indexes) = 0;
    virtual HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) = 0;
    virtual HRESULT CreateIndex(VARIANT name, Index** index) = 0;
};

struct TableDefs : IDispatch {
    static constexpr IID iid = iid_tabledefs;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, TableDef** table) = 0;
    virtual HRESULT Append(IDispatch* object) = 0;
};

struct Recordset : IDispatch {
    static constexpr IID iid = iid_recordset;
    using ole_base_interface = IDispatch;

    virtual HRESULT AddNew() = 0;
    virtual HRESULT get_Collect(VARIANT item, VARIANT* value) = 0;
    virtual HRESULT put_Collect(VARIANT item, VARIANT value) = 0;
    virtual HRESULT Update(int32_t type, VARIANT_BOOL force) = 0;
    virtual HRESULT get_Fields(Fields** fields) = 0;
    virtual HRESULT get_EOF(VARIANT_BOOL* eof) = 0;
    virtual HRESULT get_BOF(VARIANT_BOOL* bof) = 0;
    virtual HRESULT get_RecordCount(int32_t* count) = 0;
    virtual HRESULT MoveFirst() = 0;
    virtual HRESULT MoveNext() = 0;
    virtual HRESULT MovePrevious() = 0;
    virtual HRESULT Close() = 0;
};

struct QueryDef : IDispatch {
    static constexpr IID iid = iid_querydef;
    using ole_base_interface = IDispatch;

    // DAO 3.0's form: type and options as VT_I2 variants.
    virtual HRESULT OpenRecordset(VARIANT type, VARIANT options, Recordset** recordset) = 0;
};

// A relationship: Table is the referenced (primary) table, ForeignTable the referencing one;
// each field names a column of Table and, as its ForeignName, the paired column of
// ForeignTable.
struct Relation : IDispatch {
    static constexpr IID iid = iid_relation;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Table(BSTR* table) = 0;
    virtual HRESULT get_ForeignTable(BSTR* table) = 0;
    virtual HRESULT get_Attributes(int32_t* attributes) = 0;
    virtual HRESULT get_Fields(Fields** fields) = 0;
    virtual HRESULT CreateField(VARIANT name, VARIANT type, VARIANT size, Field** field) = 0;
};

struct Relations : IDispatch {
    static constexpr IID iid = iid_relations;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Count(int16_t* count) = 0;
    virtual HRESULT get_Item(VARIANT item, Relation** relation) = 0;
    virtual HRESULT Append(IDispatch* object) = 0;
};

struct Database : IDispatch {
    static constexpr IID iid = iid_database;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_TableDefs(TableDefs** tables) = 0;
    virtual HRESULT CreateTableDef(VARIANT name, VARIANT attributes, VARIANT source_table, VARIANT connect,
                                   TableDef** table) = 0;
    virtual HRESULT CreateQueryDef(VARIANT name, VARIANT sql, QueryDef** query) = 0;
    virtual HRESULT get_Relations(Relations** relations) = 0;
    // attributes: db_relation_* bits; Append of the relation to Relations creates it.
    virtual HRESULT CreateRelation(VARIANT name, VARIANT table, VARIANT foreign_table, VARIANT attributes,
                                   Relation** relation) = 0;
    virtual HRESULT Close() = 0;
};

struct DBEngine : IDispatch {
    static constexpr IID iid = iid_engine;
    using ole_base_interface = IDispatch;

    virtual HRESULT get_Errors(Errors** errors) = 0;
    // locale: ";LANGID=0x0409;CP=1252;COUNTRY=0" and the like; option: VT_EMPTY or a number.
    virtual HRESULT CreateDatabase(BSTR name, BSTR locale, VARIANT option, Database** db) = 0;
    // options: VT_BOOL exclusive; read_only: VT_BOOL; connect: "" or ";pwd=...".
    virtual HRESULT OpenDatabase(BSTR name, VARIANT options, VARIANT read_only, VARIANT connect, Database** db) = 0;
};

// Makes the engine's class known to CoGetClassObject under DAO 3.6's class identifier. The
// DAO 3.5 and 3.0 classes are not provided. Safe to call more than once.
void register_engine_class();

}  // namespace jet::model

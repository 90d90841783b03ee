// Table definitions, their fields and indexes: built up by CreateField, CreateIndex and the
// collections' Append, turned into one storage definition when the table is appended, and
// read back (read only) for tables already in the file.
#include "jet/model/model_objects.hpp"
#include "tk/tk_nocase.hpp"

namespace jet::model {

namespace {

struct type_row {
    int16_t dao;
    column_type jet;
};
// The table maps each DAO type to its storage type, one to one; lookups in either direction take
// the first row that matches.
constexpr type_row type_table[] = {
    {db_boolean, column_type::boolean},     {db_byte, column_type::byte},
    {db_integer, column_type::integer},     {db_long, column_type::long_integer},
    {db_currency, column_type::currency},   {db_single, column_type::single},
    {db_double, column_type::double_float}, {db_date, column_type::date_time},
    {db_binary, column_type::binary},       {db_text, column_type::text},
    {db_long_binary, column_type::ole},     {db_memo, column_type::memo},
    {db_guid, column_type::guid},           {db_decimal, column_type::numeric},
    {db_big_int, column_type::big_integer}, {db_date_time_ext, column_type::date_time_ext},
};

// The storage type of a DAO type; unknown types are refused here, the types a file format
// lacks (Large Number and Date/Time Extended in Jet 4) by the storage engine.
column_type column_type_of(int64_t dao) {
    for (const auto& row : type_table)
        if (row.dao == dao) return row.jet;
    // A DAO number that is in no row is refused as an invalid field type.
    fail(jet_error_code::invalid_field_type);
}

bool is_fixed(column_type t) { return !is_variable(t); }

// DAO's Size of a new field of that type: the given size for text (1 to 255 characters,
// 50 when omitted) and binary (1 to 255 bytes, 255 when omitted); the type's own size else.
int32_t field_size(column_type t, std::optional<int64_t> given) {
    switch (t) {
    case column_type::text:
    case column_type::binary: {
        int64_t s = given.value_or(t == column_type::text ? 50 : 255);
        // A given size of 0 counts as omitted and takes the default: 50 for text, 255 for binary.
        if (s == 0) s = t == column_type::text ? 50 : 255;
        // Anything outside 1 to 255 is refused, for example 300 characters of text.
        if (s < 1 || s > 255) fail(jet_error_code::invalid_field_type);
        return static_cast<int32_t>(s);
    }
    case column_type::memo:
    case column_type::ole: return 0;
    case column_type::boolean: return 1;
    // For the other types this is fixed_size; Yes/No reports 1.
    default: return fixed_size(t);
    }
}

// The text of a default value as the expression Access stores.
std::string default_text(const VARIANT& v) {
    if (auto s = variant_string(v)) return *s;
    // An empty or null value clears the default.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
    // Any other value: its text as a literal of the field's type.
    column_def text_column;
    text_column.type = column_type::memo;
    cell c;
    // The value is converted as if it were assigned to a memo column, which gives its text.
    convert_assignment(text_column, v, c);
    // Dates get # around their text. Booleans do not use the converted text and become -1 or 0.
    if (v.vt == VT_DATE) return "#" + c.text + "#";
    if (v.vt == VT_BOOL) return v.boolVal ? "-1" : "0";
    return c.text;
}

bool is_true(VARIANT_BOOL b) { return b != 0; }

HRESULT read_only_error(session& s) {
    // The failure is recorded in the session's errors like any other, as invalid_operation.
    return guarded(s, [] { fail(jet_error_code::invalid_operation); });
}

}  // namespace

int16_t dao_type_of(column_type type) {
    for (const auto& row : type_table)
        if (row.jet == type) return row.dao;
    // A storage type with no DAO counterpart is reported as db_binary.
    return db_binary;
}

field_data field_data_of(const column_def& column) {
    field_data d;
    d.name = column.name;
    d.type = dao_type_of(column.type);
    switch (column.type) {
    // The text size is stored in bytes, two per character, so 100 stored bytes report 50
    // characters; build_def doubles it back.
    case column_type::text: d.size = column.size / 2; break;
    case column_type::binary: d.size = column.size; break;
    case column_type::memo:
    case column_type::ole: d.size = 0; break;
    case column_type::boolean: d.size = 1; break;
    default: d.size = fixed_size(column.type); break;
    }
    // Attributes are 1 for a fixed-size column and 2 for a variable one, plus the auto-increment
    // flag for an AutoNumber column.
    d.attributes = (is_fixed(column.type) ? 1 : 2) | (column.auto_number ? db_auto_incr_field : 0);
    d.default_value = column.default_value;
    d.required = column.required;
    d.allow_zero_length = column.allow_zero_length;
    d.precision = column.precision;
    d.scale = column.scale;
    if (column.type == column_type::date_time_ext) d.scale = 7;  // digits of the second's fraction
    return d;
}

// ---- field

HRESULT field_object::change(const std::function<void()>& body) {
    return guarded(*session_, [&] {
        // A field read from the file refuses every change that goes through here.
        if (stored_) fail(jet_error_code::invalid_operation);
        body();
    });
}

HRESULT field_object::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded(*session_, [&] { *name = make_bstr(data_.name); });
}
HRESULT field_object::put_Name(BSTR name) {
    return change([&] {
        // The name and the foreign name are also locked once the field is in a collection, because
        // collections look fields up by name.
        if (appended) fail(jet_error_code::invalid_operation);
        data_.name = bstr_text(name);
    });
}
HRESULT field_object::get_ForeignName(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded(*session_, [&] { *name = make_bstr(data_.foreign_name); });
}
HRESULT field_object::put_ForeignName(BSTR name) {
    return change([&] {
        if (appended) fail(jet_error_code::invalid_operation);
        data_.foreign_name = bstr_text(name);
    });
}
HRESULT field_object::get_Type(int16_t* type) {
    if (!type) return E_POINTER;
    *type = data_.type;
    return S_OK;
}
HRESULT field_object::put_Type(int16_t type) {
    return change([&] {
        // The type is checked before anything changes. The size goes back to the new type's
        // default, and the attributes keep only the three flags listed and take a new fixed or
        // variable bit.
        column_type t = column_type_of(type);
        data_.type = type;
        data_.size = field_size(t, std::nullopt);
        const int32_t kept = db_auto_incr_field | db_grows_to_fit_field | db_required_unless_null_field;
        data_.attributes = (data_.attributes & kept) | (is_fixed(t) ? 1 : 2);
    });
}
HRESULT field_object::get_Size(int32_t* size) {
    if (!size) return E_POINTER;
    *size = data_.size;
    return S_OK;
}
HRESULT field_object::put_Size(int32_t size) {
    return change([&] {
        column_type t = column_type_of(data_.type);
        // For types other than text and binary the size is left unchanged and no error is raised.
        if (t == column_type::text || t == column_type::binary) data_.size = field_size(t, size);
    });
}
HRESULT field_object::get_Value(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    // A field of a definition has no value, so reading it always gives Null.
    value->vt = VT_NULL;
    return S_OK;
}
HRESULT field_object::put_Value(VARIANT) { return read_only_error(*session_); }
HRESULT field_object::get_Attributes(int32_t* attributes) {
    if (!attributes) return E_POINTER;
    *attributes = data_.attributes;
    return S_OK;
}
HRESULT field_object::put_Attributes(int32_t attributes) {
    // Any bits are stored; build_def only reads the auto-increment, grows-to-fit and
    // required-unless-null bits.
    return change([&] { data_.attributes = attributes; });
}
HRESULT field_object::get_DefaultValue(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    return guarded(*session_, [&] {
        value->vt = VT_BSTR;
        value->bstrVal = make_bstr(data_.default_value);
    });
}
HRESULT field_object::put_DefaultValue(VARIANT value) {
    return change([&] { data_.default_value = default_text(value); });
}
HRESULT field_object::get_Required(VARIANT_BOOL* required) {
    if (!required) return E_POINTER;
    *required = data_.required ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT field_object::put_Required(VARIANT_BOOL required) {
    return change([&] { data_.required = is_true(required); });
}
HRESULT field_object::get_AllowZeroLength(VARIANT_BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = data_.allow_zero_length ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT field_object::put_AllowZeroLength(VARIANT_BOOL allow) {
    return change([&] { data_.allow_zero_length = is_true(allow); });
}
HRESULT field_object::get_Precision(int16_t* precision) {
    if (!precision) return E_POINTER;
    *precision = data_.precision;
    return S_OK;
}
HRESULT field_object::put_Precision(int16_t precision) {
    return change([&] {
        // Precision must be from 1 to 28.
        if (precision < 1 || precision > 28) fail(jet_error_code::invalid_field_type);
        data_.precision = precision;
    });
}
HRESULT field_object::get_Scale(int16_t* scale) {
    if (!scale) return E_POINTER;
    *scale = data_.scale;
    return S_OK;
}
HRESULT field_object::put_Scale(int16_t scale) {
    return change([&] {
        // Scale must be from 0 to 28; build_def refuses a scale greater than the precision for
        // numeric columns.
        if (scale < 0 || scale > 28) fail(jet_error_code::invalid_field_type);
        data_.scale = scale;
    });
}

// ---- field collections

field_object& field_list::at(const VARIANT& item) const {
    // Names match with case ignored.
    std::size_t i =
        item_position(item, items.size(), [&](std::size_t k) -> const std::string& { return items[k]->data().name; });
    return *items[i];
}

void field_list::append(IDispatch* object) {
    // A list read from the file, or one whose table has been appended, takes no more fields.
    if (stored) fail(jet_error_code::invalid_operation);
    auto* f = dynamic_cast<field_object*>(object);
    if (!f) fail(jet_error_code::invalid_operation);
    // A field can be in only one collection.
    if (f->appended) fail(jet_error_code::object_in_collection);
    // Names are compared with case ignored, so "ID" and "id" count as the same field.
    for (const auto& other : items)
        if (tk_equal_nocase(other->data().name, f->data().name))
            fail(jet_error_code::field_defined_twice, f->data().name);
    if (items.size() >= 255) fail(jet_error_code::too_many_fields);
    // The field is marked only after every check passes, so a refused field can still be appended
    // elsewhere.
    f->appended = true;
    items.push_back(ref_ptr<field_object>::share(f));
}

HRESULT fields_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int16_t>(list.items.size());
    return S_OK;
}
HRESULT fields_object::get_Item(VARIANT item, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guarded(*session_, [&] {
        field_object& f = list.at(item);
        // The caller receives its own reference, so one is added before the pointer is handed out.
        f.AddRef();
        *field = &f;
    });
}
HRESULT fields_object::Append(IDispatch* object) {
    return guarded(*session_, [&] { list.append(object); });
}

HRESULT index_fields_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int16_t>(list.items.size());
    return S_OK;
}
HRESULT index_fields_object::get_Item(VARIANT item, VARIANT* field) {
    if (!field) return E_POINTER;
    VariantInit(field);
    return guarded(*session_, [&] {
        field_object& f = list.at(item);
        f.AddRef();
        field->vt = VT_DISPATCH;
        // The cast goes through Field first, so the IDispatch handed out is the one of the Field
        // interface.
        field->pdispVal = static_cast<IDispatch*>(static_cast<Field*>(&f));
    });
}
HRESULT index_fields_object::Append(IDispatch* object) {
    return guarded(*session_, [&] {
        // An index takes at most 10 fields; this is checked before the list's own checks.
        if (list.items.size() >= 10) fail(jet_error_code::too_many_fields);
        list.append(object);
    });
}

// ---- index

index_object::index_object(session_ptr s, std::string n, bool stored)
    : name(std::move(n)), fields(make_object<index_fields_object>(s)), session_(std::move(s)), stored_(stored) {
    // An index read from the file gets a locked field list, so its Append fails.
    fields->list.stored = stored;
}

HRESULT index_object::get_Name(BSTR* n) {
    if (!n) return E_POINTER;
    return guarded(*session_, [&] { *n = make_bstr(name); });
}
HRESULT index_object::put_Name(BSTR n) {
    // Name, Primary and Unique are fixed once the index is read from the file or appended.
    if (stored_ || appended) return read_only_error(*session_);
    name = bstr_text(n);
    return S_OK;
}
HRESULT index_object::get_Primary(VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = primary ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT index_object::put_Primary(VARIANT_BOOL p) {
    if (stored_ || appended) return read_only_error(*session_);
    primary = is_true(p);
    return S_OK;
}
HRESULT index_object::get_Unique(VARIANT_BOOL* u) {
    if (!u) return E_POINTER;
    *u = unique ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT index_object::put_Unique(VARIANT_BOOL u) {
    if (stored_ || appended) return read_only_error(*session_);
    unique = is_true(u);
    return S_OK;
}
HRESULT index_object::get_Fields(VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    out->vt = VT_DISPATCH;
    out->pdispVal = static_cast<IDispatch*>(fields.out<IndexFields>());
    return S_OK;
}
HRESULT index_object::CreateField(VARIANT n, VARIANT, VARIANT, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guarded(*session_, [&] {
        // A stored index takes no new fields; an index that is only appended can still create
        // them.
        if (stored_) fail(jet_error_code::invalid_operation);
        field_data d;
        d.name = variant_string(n).value_or(std::string());
        *field = make_object<field_object>(session_, d, false).out<Field>();
    });
}

HRESULT indexes_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int16_t>(items.size());
    return S_OK;
}
HRESULT indexes_object::get_Item(VARIANT item, Index** index) {
    if (!index) return E_POINTER;
    *index = nullptr;
    return guarded(*session_, [&] {
        std::size_t i =
            item_position(item, items.size(), [&](std::size_t k) -> const std::string& { return items[k]->name; });
        *index = items[i].out<Index>();
    });
}
HRESULT indexes_object::Append(IDispatch* object) {
    return guarded(*session_, [&] {
        // The indexes of a table read from the file, or of one already appended, are locked.
        if (stored) fail(jet_error_code::invalid_operation);
        auto* ix = dynamic_cast<index_object*>(object);
        if (!ix) fail(jet_error_code::invalid_operation);
        if (ix->appended) fail(jet_error_code::object_in_collection);
        if (ix->fields->list.items.empty()) fail(jet_error_code::no_fields);
        for (const auto& other : items) {
            // Index names must be unique with case ignored, and a table has at most one primary
            // index.
            if (tk_equal_nocase(other->name, ix->name)) fail(jet_error_code::index_exists);
            if (other->primary && ix->primary) fail(jet_error_code::primary_key_exists);
        }
        // At most 32 indexes; the name goes into the error's text.
        if (items.size() >= 32) fail(jet_error_code::too_many_indexes, ix->name);
        ix->appended = true;
        items.push_back(ref_ptr<index_object>::share(ix));
    });
}

// ---- table definition

tabledef_object::tabledef_object(session_ptr s, std::string n, int32_t a)
    : name(std::move(n)),
      attributes(a),
      fields(make_object<fields_object>(s)),
      indexes(make_object<indexes_object>(s)),
      session_(std::move(s)) {}

tabledef_object::tabledef_object(session_ptr s, db_ptr in, const jet::table& t)
    : name(t.name()),
      attributes(t.system() ? db_system_object : 0),
      db(std::move(in)),
      fields(make_object<fields_object>(s)),
      indexes(make_object<indexes_object>(s)),
      session_(std::move(s)) {
    // Each column becomes a stored field that is already appended, so the definition read back
    // cannot be changed.
    const table_def& def = t.def();
    for (const auto& c : def.columns) {
        auto f = make_object<field_object>(session_, field_data_of(c), true);
        f->appended = true;
        fields->list.items.push_back(f);
    }
    fields->list.stored = true;
    for (const auto& d : def.indexes) {
        auto ix = make_object<index_object>(session_, d.name, true);
        ix->primary = d.primary;
        // A primary index always reports itself as unique.
        ix->unique = d.unique || d.primary;
        ix->appended = true;
        for (const auto& ic : d.columns) {
            field_data fd;
            // A column number outside the table leaves the field with default data, only its order
            // set below.
            if (ic.column < def.columns.size()) fd = field_data_of(def.columns[ic.column]);
            // An index's field carries the index's order of that column, not the column's kind.
            fd.attributes = ic.ascending ? 0 : db_descending;
            auto f = make_object<field_object>(session_, fd, true);
            f->appended = true;
            ix->fields->list.items.push_back(f);
        }
        indexes->items.push_back(ix);
    }
    indexes->stored = true;
}

table_def tabledef_object::build_def() const {
    table_def d;
    d.name = name;
    // A table without fields is refused before anything else is built.
    if (fields->list.items.empty()) fail(jet_error_code::no_fields);
    for (const auto& f : fields->list.items) {
        const field_data& fd = f->data();
        column_def c;
        c.name = fd.name;
        c.type = column_type_of(fd.type);
        switch (c.type) {
        // Text sizes are doubled to bytes, so 50 characters become 100; this is the reverse of
        // field_data_of.
        case column_type::text: c.size = static_cast<uint16_t>(fd.size * 2); break;
        case column_type::binary: c.size = static_cast<uint16_t>(fd.size); break;
        case column_type::memo:
        case column_type::ole: c.size = 0; break;
        default: c.size = fixed_size(c.type); break;
        }
        c.precision = static_cast<uint8_t>(fd.precision);
        c.scale = static_cast<uint8_t>(fd.scale);
        // A numeric column cannot have more digits after the point than it has in all.
        if (c.type == column_type::numeric && c.scale > c.precision) fail(jet_error_code::invalid_field_type);
        if (fd.attributes & db_auto_incr_field) {
            // AutoNumber is accepted only on a Long column.
            if (c.type != column_type::long_integer) fail(jet_error_code::invalid_field_type);
            c.auto_number = true;
        }
        c.required = fd.required;
        c.allow_zero_length = fd.allow_zero_length;
        // Grows-to-fit is kept only for text, and required-unless-null only when the column is not
        // already required.
        c.grows_to_fit = c.type == column_type::text && (fd.attributes & db_grows_to_fit_field) != 0;
        c.required_unless_null = !c.required && (fd.attributes & db_required_unless_null_field) != 0;
        c.default_value = fd.default_value;
        d.columns.push_back(std::move(c));
    }
    for (const auto& ix : indexes->items) {
        index_def x;
        x.name = ix->name;
        x.primary = ix->primary;
        // A primary index is always unique and required, whatever was set on it.
        x.unique = ix->unique || ix->primary;
        x.required = ix->primary;
        for (const auto& f : ix->fields->list.items) {
            std::size_t k = 0;
            while (k < d.columns.size() && !tk_equal_nocase(d.columns[k].name, f->data().name)) ++k;
            if (k == d.columns.size()) fail(jet_error_code::index_column_missing);
            // A column is ascending unless its field carries the descending bit.
            x.columns.push_back({static_cast<uint16_t>(k), (f->data().attributes & db_descending) == 0});
        }
        d.indexes.push_back(std::move(x));
    }
    return d;
}

void tabledef_object::mark_stored(db_ptr in) {
    // Once db is set, RecordCount reads the table's row count and CreateIndex refuses.
    db = std::move(in);
    fields->list.stored = true;
    indexes->stored = true;
}

HRESULT tabledef_object::get_Name(BSTR* n) {
    if (!n) return E_POINTER;
    return guarded(*session_, [&] { *n = make_bstr(name); });
}
HRESULT tabledef_object::get_Attributes(int32_t* a) {
    if (!a) return E_POINTER;
    *a = attributes;
    return S_OK;
}
HRESULT tabledef_object::get_RecordCount(int32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return guarded(*session_, [&] {
        // A definition not yet in the file counts 0 rows.
        if (db) *count = static_cast<int32_t>(db->table(name).row_count());
    });
}
HRESULT tabledef_object::get_Fields(Fields** f) { return hand_out(fields, f); }
HRESULT tabledef_object::get_Indexes(Indexes** i) { return hand_out(indexes, i); }

HRESULT tabledef_object::CreateField(VARIANT n, VARIANT type, VARIANT size, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guarded(*session_, [&] {
        field_data d;
        d.name = variant_string(n).value_or(std::string());
        // A type that is not an integer defaults to text.
        int64_t t = variant_integer(type).value_or(db_text);
        column_type ct = column_type_of(t);
        d.type = static_cast<int16_t>(t);
        // An omitted size, and a size that is not an integer, both take the type's default.
        d.size = field_size(ct, variant_is_missing(size) ? std::nullopt : variant_integer(size));
        d.attributes = is_fixed(ct) ? 1 : 2;
        *field = make_object<field_object>(session_, d, false).out<Field>();
    });
}

HRESULT tabledef_object::CreateIndex(VARIANT n, Index** index) {
    if (!index) return E_POINTER;
    *index = nullptr;
    return guarded(*session_, [&] {
        // Indexes can be created only before the table is in the file.
        if (db) fail(jet_error_code::invalid_operation);
        *index = make_object<index_object>(session_, variant_string(n).value_or(std::string()), false).out<Index>();
    });
}

}  // namespace jet::model

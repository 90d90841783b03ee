// Record sets on one table: dynaset read-only (walk the rows) or append-only (AddNew, Collect,
// Update). Values are converted as they are assigned; the assignment that makes the row too
// large for a data page fails with "Record is too large." and leaves the column as it was.
#include <cstring>

#include "jet/model/model_objects.hpp"
#include "jet/row_format.hpp"
#include "tk/tk_nocase.hpp"

namespace jet::model {

namespace {

// Upper bound of the bytes a cell adds to the row beyond the fixed part.
std::size_t cell_bound(const column_def& c, const cell& v) {
    // A null cell adds no variable bytes, whatever the column's type; the bytes a column takes in
    // every row are already in base_size.
    if (v.kind == value_kind::null) return 0;
    switch (c.type) {
    // Text is bounded through max_text_in_row of its length; memo passes that same text bound
    // through max_long_value_in_row, and ole does the same with its byte count, so a long value's
    // bound is what max_long_value_in_row allows it in the row.
    case column_type::text: return max_text_in_row(v.text.size());
    case column_type::binary: return v.bytes.size();
    case column_type::memo: return max_long_value_in_row(max_text_in_row(v.text.size()));
    case column_type::ole: return max_long_value_in_row(v.bytes.size());
    // Fixed-size types land here: their bytes are part of the row with every variable column
    // empty, so they add nothing.
    default: return 0;
    }
}

// Bytes of a row with every variable column empty.
std::size_t base_size(const table_def& def) {
    // Fixed columns add their fixed_size to one sum, and variable columns are only counted;
    // row_base_size turns the column count, that sum and that count into the row's starting size.
    std::size_t fixed = 0, variable = 0;
    for (const auto& c : def.columns) {
        if (is_variable(c.type)) ++variable;
        else fixed += fixed_size(c.type);
    }
    return row_base_size(def.columns.size(), fixed, variable);
}

// The value taking the least room in a row for the column (a one-character text where a
// zero-length one is refused).
value_ref smallest_value(const column_def& column) {
    static const guid_bytes zero_guid{};
    switch (column.type) {
    case column_type::boolean: return value_ref::of_bool(false);
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::big_integer: return value_ref::of_int(0);
    case column_type::currency: return value_ref::of_currency(0);
    case column_type::single:
    case column_type::double_float: return value_ref::of_double(0);
    case column_type::date_time: return value_ref::of_date(0);
    case column_type::date_time_ext: return value_ref::of_date_ext(0);
    case column_type::guid: return value_ref::of_guid(zero_guid);
    case column_type::numeric: return value_ref::of_decimal({});
    case column_type::binary:
    case column_type::ole: return value_ref::of_binary({});
    case column_type::text:
    // When the column refuses a zero-length text, one character is the least it can hold, so the
    // measure never comes out smaller than any value the column accepts.
    case column_type::memo: return value_ref::of_text(column.allow_zero_length ? "" : "x");
    // A complex column has no smallest value here and falls through to null.
    case column_type::complex: break;
    }
    return value_ref::null();
}

}  // namespace

recordset_object::recordset_object(session_ptr s, db_ptr db, std::string table, int16_t options)
    : session_(std::move(s)), db_(std::move(db)), table_name_(std::move(table)) {
    // The table is looked up once and kept as a pointer; table() checks the recordset and the
    // database before handing it out again.
    table_ = &db_->table(table_name_);
    // A column this engine cannot read would come back empty: the table is refused instead.
    if (std::string unread = table_->unread_columns(); !unread.empty())
        throw jet_error::with_text(jet_error_code::invalid_field_type,
                                   "Table " + table_name_ + " cannot be read: " + unread + ".");
    // A recordset is read only when the options ask for it or when the database itself is read
    // only; AddNew checks this flag.
    read_only_ = (options & db_read_only) != 0 || db_->get().read_only();
    append_only_ = (options & db_append_only) != 0;
    // An append-only recordset never takes a position. Any other starts on the first row; on an
    // empty table seek leaves both eof_ and bof_ set.
    if (!append_only_) seek(0);
}

jet::table& recordset_object::table() {
    // Every public call goes through here, so once Close has run, each of them fails with
    // database_closed.
    if (closed_) fail(jet_error_code::database_closed);
    // The result is unused: the call is made only so that a failure of the database surfaces
    // before the cached table pointer is used.
    db_->get();
    return *table_;
}

void recordset_object::seek(std::size_t position) {
    // Each seek starts a new cursor at the first row and steps forward position + 1 times, so its
    // cost grows with the position. For example, seek(2) calls next() three times and stops on the
    // third row.
    cursor_.emplace(table().rows());
    row_.clear();
    bool found = false;
    for (std::size_t i = 0; i <= position; ++i) {
        found = cursor_->next();
        if (!found) break;
    }
    if (found) {
        row_ = cursor_->row();
        position_ = position;
        eof_ = bof_ = false;
    } else {
        // Past the last row: bof_ is set as well only when the first row was asked for, which
        // means the table is empty. position_ still takes the requested value, so MovePrevious can
        // step back from it.
        eof_ = true;
        bof_ = position == 0;
        position_ = position;
    }
}

// Goes through table(), so a closed recordset fails before any column is looked up.
std::size_t recordset_object::column_of(const VARIANT& item) { return column_in(table().def(), item); }

std::size_t recordset_object::column_in(const table_def& def, const VARIANT& item) const {
    const auto& columns = def.columns;
    // A VT_I4 within range is taken as a position directly. Any other variant is handled below, as
    // a name or as another integer type.
    if (item.vt == VT_I4 && item.lVal >= 0 && static_cast<std::size_t>(item.lVal) < columns.size())
        return static_cast<std::size_t>(item.lVal);
    if (auto name = variant_view(item)) {
        // Values come column after column: try the expected one first.
        if (next_column_ < columns.size() && columns[next_column_].name == *name) return next_column_;
    }
    // item_position throws "Item not found in this collection." when neither a name nor an
    // in-range number matches.
    return item_position(item, columns.size(), [&](std::size_t k) -> const std::string& { return columns[k].name; });
}

void recordset_object::read_value(std::size_t column, VARIANT* out) {
    const auto& def = table().def();
    column_type type = def.columns[column].type;
    // Between AddNew and Update, reads return the pending row: a column already assigned gives its
    // converted value, any other gives its blank value.
    if (adding_) {
        cell_to_variant(pending_[column], type, out);
        return;
    }
    // Moving before the first row or past the last, as well as an empty table, leaves no current
    // record to read.
    if (eof_ || bof_ || column >= row_.size()) fail(jet_error_code::no_current_record);
    value_to_variant(row_[column], type, out);
}

void recordset_object::assign(std::size_t column, const VARIANT& v) { assign_in(table().def(), column, v); }

void recordset_object::assign_in(const table_def& def, std::size_t column, const VARIANT& v) {
    // Values can only be assigned between AddNew and Update.
    if (!adding_) fail(jet_error_code::update_without_add_new);
    const column_def& c = def.columns[column];
    // scratch_ is a member that is reused, so the conversion can use buffers kept from earlier
    // assignments instead of allocating again.
    cell& converted = scratch_;
    convert_assignment(c, v, converted);
    std::size_t bound = cell_bound(c, converted);
    // bound_total_ starts at blank_size_ and holds the sum of the bounds of the columns assigned
    // so far, and replacing a column takes its old bound out. For example, with total 130 and
    // column 2 at bound 30, a new value bounded at 50 makes 150.
    std::size_t total = bound_total_ - bound_[column] + bound;
    // Below the limit the upper bound alone accepts the value. The exact measure is made only when
    // the bound goes over it.
    if (total > max_row_size) {
        // Measure exactly with the new value in place; keep the old one if it does not fit.
        // Required columns not assigned yet count with the smallest value of their type, so
        // that their refusal is left for Update to report.
        std::vector<value_ref>& probe = probe_;
        // probe_ is a member kept between calls; it is filled from refs_, the row Update would
        // append, with the new value put in its column.
        probe.assign(refs_.begin(), refs_.end());
        probe[column] = converted.ref();
        for (std::size_t k = 0; k < probe.size(); ++k)
            if (probe[k].is_null() && def.columns[k].required && !def.columns[k].auto_number)
                probe[k] = smallest_value(def.columns[k]);
        std::size_t size = 0;
        try {
            // A record_too_large thrown by row_size counts as a row over the limit, the same as a
            // size returned over it.
            size = table_->row_size(probe);
        } catch (const jet_error& e) {
            if (e.code() == jet_error_code::record_too_large) size = max_row_size + 1;
        }
        // The failure comes before pending_, refs_ and the bounds are touched, so the column keeps
        // its old value and its old bound.
        if (size > max_row_size) fail(jet_error_code::record_too_large);
    }
    cell& target = pending_[column];
    // Only text and binary values move their buffers; for other kinds the target keeps its own
    // buffers.
    if (converted.kind == value_kind::text || converted.kind == value_kind::binary) {
        // Swapping keeps the buffers of both cells for the next values.
        std::swap(target.text, converted.text);
        std::swap(target.bytes, converted.bytes);
    }
    // Every scalar member is copied whatever the kind, so the target matches the converted cell in
    // full.
    target.kind = converted.kind;
    target.b = converted.b;
    target.i = converted.i;
    target.d = converted.d;
    target.guid = converted.guid;
    target.dec = converted.dec;
    // refs_ is what Update appends and what the next probe copies, so it has to follow the pending
    // cell after every assignment.
    refs_[column] = pending_[column].ref();
    // The running bound and the column's bound change only once the value has been accepted.
    bound_total_ = total;
    bound_[column] = bound;
    next_column_ = column + 1;
}

HRESULT recordset_object::AddNew() {
    return guarded(*session_, [&] {
        const table_def& def = table().def();
        if (read_only_) fail(jet_error_code::read_only);
        const std::size_t n = def.columns.size();
        // The blank row is built on the first AddNew and rebuilt only when the table's column
        // count differs from the one it was built for.
        if (blank_.size() != n) {
            // The row before any assignment, made once: every column null except Yes/No
            // columns, which have no null and start as No.
            blank_.assign(n, value_ref::null());
            for (std::size_t i = 0; i < n; ++i)
                if (def.columns[i].type == column_type::boolean) blank_[i] = value_ref::of_bool(false);
            blank_size_ = base_size(def);
        }
        // Only kind and b are reset. The cells keep their buffers, and refs_ below comes from
        // blank_, not from these cells, until a column is assigned.
        pending_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            pending_[i].kind = blank_[i].kind;
            pending_[i].b = false;
        }
        // A column never assigned goes to Update as its blank value: null, or No for a Yes/No
        // column.
        refs_.assign(blank_.begin(), blank_.end());
        bound_.assign(n, 0);
        // The running bound starts at the size of the blank row, and every per-column bound starts
        // at zero.
        bound_total_ = blank_size_;
        next_column_ = 0;
        adding_ = true;
    });
}

HRESULT recordset_object::get_Collect(VARIANT item, VARIANT* value) {
    if (!value) return E_POINTER;
    // The output is emptied before the guard, so it holds an empty variant when the read fails.
    VariantInit(value);
    return guarded(*session_, [&] { read_value(column_of(item), value); });
}

HRESULT recordset_object::put_Collect(VARIANT item, VARIANT value) {
    return guarded(*session_, [&] {
        const table_def& def = table().def();
        // table() runs once, and its definition serves both the column lookup and the assignment.
        assign_in(def, column_in(def, item), value);
    });
}

HRESULT recordset_object::Update(int32_t, VARIANT_BOOL) {
    return guarded(*session_, [&] {
        jet::table& t = table();
        if (!adding_) fail(jet_error_code::update_without_add_new);
        // When append throws, adding_ stays set, so the pending row can be changed and Update
        // tried again.
        t.append(refs_);
        // The cursor and the position are left as they were by the append.
        adding_ = false;
    });
}

HRESULT recordset_object::get_Fields(Fields** fields) {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    return guarded(*session_, [&] {
        // The fields collection holds a shared reference to this recordset, so the recordset lives
        // as long as the collection does.
        table();
        *fields = make_object<recordset_fields>(ref_ptr<recordset_object>::share(this)).out<Fields>();
    });
}

HRESULT recordset_object::get_EOF(VARIANT_BOOL* eof) {
    if (!eof) return E_POINTER;
    return guarded(*session_, [&] {
        table();
        *eof = eof_ ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT recordset_object::get_BOF(VARIANT_BOOL* bof) {
    if (!bof) return E_POINTER;
    return guarded(*session_, [&] {
        table();
        *bof = bof_ ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT recordset_object::get_RecordCount(int32_t* count) {
    if (!count) return E_POINTER;
    // RecordCount is the table's row count, not the position, and it also works on an append-only
    // recordset.
    return guarded(*session_, [&] { *count = static_cast<int32_t>(table().row_count()); });
}

HRESULT recordset_object::MoveFirst() {
    return guarded(*session_, [&] {
        table();
        if (append_only_ || table_->row_count() == 0) fail(jet_error_code::no_current_record);
        // Any move drops a pending row without appending it.
        adding_ = false;
        seek(0);
    });
}

HRESULT recordset_object::MoveNext() {
    return guarded(*session_, [&] {
        table();
        if (eof_ || append_only_) fail(jet_error_code::no_current_record);
        adding_ = false;
        // Before the first row, MoveNext goes to the first row by seeking from the start again.
        if (bof_) {
            seek(0);
            return;
        }
        // The position goes up by one even when stepping past the last row. With 3 rows at
        // position 2, MoveNext sets eof_ and position 3, and a later MovePrevious seeks to
        // position 2, the last row.
        if (cursor_ && cursor_->next()) {
            row_ = cursor_->row();
            ++position_;
        } else {
            eof_ = true;
            row_.clear();
            ++position_;
        }
    });
}

HRESULT recordset_object::MovePrevious() {
    return guarded(*session_, [&] {
        table();
        if (bof_ || append_only_) fail(jet_error_code::no_current_record);
        adding_ = false;
        // From the first row, MovePrevious moves before the start without a seek; the cursor stays
        // where it was.
        if (position_ == 0) {
            bof_ = true;
            row_.clear();
            return;
        }
        // Stepping back means seeking again from the first row, because the cursor only moves
        // forward.
        seek(position_ - 1);
    });
}

HRESULT recordset_object::Close() {
    return guarded(*session_, [&] {
        // A second Close fails like every other call after the first one.
        if (closed_) fail(jet_error_code::database_closed);
        closed_ = true;
        adding_ = false;
        cursor_.reset();
    });
}

// ---- the record set's fields

HRESULT recordset_fields::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    // The column count goes through table(), so it fails on a closed recordset.
    return guarded(rs_->errors(), [&] { *count = static_cast<int16_t>(rs_->table().def().columns.size()); });
}

HRESULT recordset_fields::get_Item(VARIANT item, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guarded(rs_->errors(), [&] {
        std::size_t column = rs_->column_of(item);
        // The field's properties are read once when the field is created; only Value goes back to
        // the recordset.
        field_data d = field_data_of(rs_->table().def().columns[column]);
        *field = make_object<recordset_field>(rs_, column, std::move(d)).out<Field>();
    });
}

HRESULT recordset_fields::Append(IDispatch*) {
    return guarded(rs_->errors(), [] { fail(jet_error_code::invalid_operation); });
}

HRESULT recordset_field::read_only() {
    // Every setter of a recordset field returns this failure.
    return guarded(rs_->errors(), [] { fail(jet_error_code::invalid_operation); });
}
HRESULT recordset_field::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded(rs_->errors(), [&] { *name = make_bstr(data_.name); });
}
HRESULT recordset_field::put_Name(BSTR) { return read_only(); }
HRESULT recordset_field::get_ForeignName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = make_bstr("");
    return S_OK;
}
HRESULT recordset_field::put_ForeignName(BSTR) { return read_only(); }
HRESULT recordset_field::get_Type(int16_t* type) {
    if (!type) return E_POINTER;
    *type = data_.type;
    return S_OK;
}
HRESULT recordset_field::put_Type(int16_t) { return read_only(); }
HRESULT recordset_field::get_Size(int32_t* size) {
    if (!size) return E_POINTER;
    *size = data_.size;
    return S_OK;
}
HRESULT recordset_field::put_Size(int32_t) { return read_only(); }
HRESULT recordset_field::get_Value(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    // Reads follow the recordset: the current row, or the pending row between AddNew and Update.
    return guarded(rs_->errors(), [&] { rs_->read_value(column_, value); });
}
HRESULT recordset_field::put_Value(VARIANT value) {
    // Goes through assign, so the same row-size rule applies as with Collect.
    return guarded(rs_->errors(), [&] { rs_->assign(column_, value); });
}
HRESULT recordset_field::get_Attributes(int32_t* attributes) {
    if (!attributes) return E_POINTER;
    *attributes = data_.attributes;
    return S_OK;
}
HRESULT recordset_field::put_Attributes(int32_t) { return read_only(); }
HRESULT recordset_field::get_DefaultValue(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    return guarded(rs_->errors(), [&] {
        // The default value is returned as the text it is stored as.
        value->vt = VT_BSTR;
        value->bstrVal = make_bstr(data_.default_value);
    });
}
HRESULT recordset_field::put_DefaultValue(VARIANT) { return read_only(); }
HRESULT recordset_field::get_Required(VARIANT_BOOL* required) {
    if (!required) return E_POINTER;
    *required = data_.required ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT recordset_field::put_Required(VARIANT_BOOL) { return read_only(); }
HRESULT recordset_field::get_AllowZeroLength(VARIANT_BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = data_.allow_zero_length ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT recordset_field::put_AllowZeroLength(VARIANT_BOOL) { return read_only(); }
HRESULT recordset_field::get_Precision(int16_t* precision) {
    if (!precision) return E_POINTER;
    *precision = data_.precision;
    return S_OK;
}
HRESULT recordset_field::put_Precision(int16_t) { return read_only(); }
HRESULT recordset_field::get_Scale(int16_t* scale) {
    if (!scale) return E_POINTER;
    *scale = data_.scale;
    return S_OK;
}
HRESULT recordset_field::put_Scale(int16_t) { return read_only(); }

}  // namespace jet::model

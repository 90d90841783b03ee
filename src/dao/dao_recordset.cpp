/*
 * Serves an open Jet Recordset as a udb_recordset. Given a TableDef, the constructor also reads
 * the record count, one udb_field per column and the table's indexes; without one, only the cursor
 * state is taken. The move methods drive the engine's cursor, and end_ mirrors its EOF flag after
 * the constructor and after move_next. get_record creates one dao_record on its first call. Later
 * calls refill that same object from the current row, so a returned pointer keeps its address
 * while its values change as the cursor moves.
 */
#include "dao/dao_recordset.hpp"

#include <cstring>

#include "dao/dao_call.hpp"
#include "dao/dao_default_value.hpp"
#include "tk/tk_log.hpp"

using namespace jet::model;

dao_recordset::dao_recordset(const std::string& name, Recordset* records, TableDef* table)
    : udb_recordset(name), records_(records), table_(table) {
    TK_LOG(2, "dao_recordset::dao_recordset(%s)", name.c_str());
    TK_ASSERT(records_, dao_recs_44);
    if (table_) {
        std::int32_t count = 0;
        dao_check(table_->get_RecordCount(&count));
        rec_count_ = static_cast<std::uint32_t>(count);
        TK_LOG(2, "Got records count: %d", count);
        init_schema(table_.get());
        init_indexes(table_.get());
    }
    VARIANT_BOOL eof = 0;
    dao_check(records_->get_EOF(&eof));
    // end_ starts from EOF, so a record set with no rows is at its end before any move.
    end_ = eof;
}

dao_recordset::~dao_recordset() {
    TK_LOG(1, "dao_recordset::dtor");
    // The record's Field pointers belong to this record set, so the record is dropped before
    // Close.
    current_.reset();
    if (records_) {
        HRESULT hr = records_->Close();
        // A destructor must not throw: a failed Close is only traced.
        if (FAILED(hr)) TK_LOG(3, "dao_recordset: Close failed (%08X)", static_cast<unsigned>(hr));
    }
    table_.reset();
    records_.reset();
}

void dao_recordset::init_schema(TableDef* table) {
    TK_LOG(2, "dao_recordset::init_schema");
    TK_ASSERT(table, dao_recs_214);
    ole_com_ptr<Fields> fields;
    dao_check(table->get_Fields(fields.out()));
    std::int16_t count = 0;
    dao_check(fields->get_Count(&count));
    for (std::int16_t i = 0; i < count; ++i) {
        ole_com_ptr<Field> field;
        dao_check(fields->get_Item(dao_long(i).variant(), field.out()), field);
        ole_variant def_value;
        dao_check(field->get_DefaultValue(def_value.out()));
        std::int16_t type = 0;
        dao_check(field->get_Type(&type));
        // The engine's default is taken as text and rewritten by dao_default_value according to
        // the field's type.
        const std::string expression = def_value.to_string();
        TK_LOG(1, "Got def value: %s", expression.c_str());
        def_value = dao_default_value(expression, type);
        // Only the column facts of this dao_field are used: its name, size and flags feed the
        // udb_field.
        dao_field value(field.get());
        std::uint32_t precision = 0, scale = 0;
        // Only Decimal fields carry precision and scale, and extended date fields carry only
        // scale. A Decimal of precision 10 and scale 2 gives the udb_field 10 and 2; every other
        // type gets 0 and 0.
        if (type == db_decimal) {
            precision = value.precision();
            scale = value.scale();
        } else if (type == db_date_time_ext) {
            scale = value.scale();  // digits of the second's fraction
        }
        schema_.add_field(std::make_unique<udb_field>(value, def_value, precision, scale));
    }
    TK_LOG(2, "End of dao_recordset::init_schema");
}

void dao_recordset::init_indexes(TableDef* table) {
    TK_LOG(2, "dao_recordset::init_indexes");
    TK_ASSERT(table, dao_recs_268);
    ole_com_ptr<Indexes> indexes;
    dao_check(table->get_Indexes(indexes.out()), indexes);
    std::int16_t count = 0;
    dao_check(indexes->get_Count(&count));
    TK_LOG(1, "Got %d indexes", count);
    for (std::int16_t i = 0; i < count; ++i) {
        udb_index index;
        ole_com_ptr<Index> item;
        dao_check(indexes->get_Item(dao_long(i).variant(), item.out()), item);
        ole_bstr index_name;
        dao_check(item->get_Name(index_name.out()));
        index.name = index_name.str();
        VARIANT_BOOL flag = 0;
        dao_check(item->get_Primary(&flag));
        index.primary = flag == -1;
        dao_check(item->get_Unique(&flag));
        index.unique = flag == -1;

        ole_com_ptr<IndexFields> fields = dao_index_fields(*item);
        std::int16_t columns = 0;
        dao_check(fields->get_Count(&columns));
        for (std::int16_t j = 0; j < columns; ++j) {
            ole_variant column;
            dao_check(fields->get_Item(dao_long(j).variant(), column.out()));
            const VARIANT& cv = column.variant();
            // Each index column must come back as a non-null dispatch pointer; any other item ends
            // the read with tk_exception.
            if (cv.vt != VT_DISPATCH || !cv.pdispVal) throw tk_exception("Unknown exception");
            ole_com_ptr<Field> field;
            dao_check(cv.pdispVal->QueryInterface(iid_field, field.out_void()), field);
            ole_bstr column_name;
            dao_check(field->get_Name(column_name.out()));
            TK_LOG(1, "got index: %s", column_name.c_str());
            index.column_names.push_back(column_name.str());
            std::int32_t attributes = 0;
            dao_check(field->get_Attributes(&attributes));
            // The flag belongs to the column just pushed, at position size() - 1. For the second
            // column of an index, that is set_descending(1).
            if (attributes & db_descending) index.set_descending(index.column_names.size() - 1);
        }
        indexes_.add(std::move(index));
    }
    TK_LOG(2, "End of dao_recordset::init_indexes");
}

udb_record* dao_recordset::get_record() {
    // Asserts the record set is present before the fields are read.
    TK_ASSERT(records_, dao_recs_85);
    // The fields read the current row, so one record's fields serve every row.
    if (current_) {
        current_->read_values();
        return current_.get();
    }
    ole_com_ptr<Fields> fields;
    // The record set's own Fields are bound to the cursor, unlike the TableDef's fields read in
    // init_schema.
    dao_check(records_->get_Fields(fields.out()), fields);
    current_ = std::make_unique<dao_record>(fields.get());
    return current_.get();
}

void dao_recordset::move_next() {
    TK_ASSERT(records_, dao_recs_101);
    dao_check(records_->MoveNext());
    VARIANT_BOOL eof = 0;
    dao_check(records_->get_EOF(&eof));
    // EOF is read again after the move, so is_eof reflects the new position.
    end_ = eof;
}

void dao_recordset::move_prev() {
    TK_ASSERT(records_, dao_recs_112);
    VARIANT_BOOL bof = 0;
    dao_check(records_->get_BOF(&bof));
    // When BOF is already set, nothing is done, so no MovePrevious is issued from before the first
    // row.
    if (bof != 0) return;
    dao_check(records_->MovePrevious());
}

void dao_recordset::move_first() {
    TK_ASSERT(records_, dao_recs_125);
    // With rec_count_ zero there is no row to move to, and MoveFirst is not called.
    if (rec_count_ == 0) return;
    dao_check(records_->MoveFirst());
}

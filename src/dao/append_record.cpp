// The record writer: one source record becomes one new row of the Access table, value by
// value, committed by its own Update. A missing value for a NOT NULL column gets the empty
// value of the column's type; a value that would make the row too large for a data page is
// left out (the column stays null, and is listed for the caller to report) and the rest of the
// row is stored.
#include "dao/dao_call.hpp"
#include "dao/dao_recordset.hpp"
#include "jet/jet_errors.hpp"
#include "tk/tk_log.hpp"

void dao_recordset::append_record(const udb_record& record) {
    left_out_.clear();
    dao_check(records_->AddNew());
    TK_LOG(1, "\tAdd blank DAO record");
    // The fields' ordinals as the arguments of Collect, made once per record set: the schema
    // was read from the table's fields in their order, and an ordinal spares the engine a
    // comparison of names for every value.
    if (column_items_.size() != schema_.size()) {
        column_items_.clear();
        for (std::size_t i = 0; i < schema_.size(); ++i)
            column_items_.push_back(dao_long(static_cast<std::int32_t>(i)));
    }
    const bool mapped = !source_columns_.empty();
    const std::size_t count = mapped ? source_columns_.size() : record.size();
    for (std::size_t i = 0; i < count; ++i) {
        const udb_field& column = schema_[i];
        const udb_field_value& value = record[mapped ? source_columns_[i] : i];
        const ole_variant& item = column_items_[i];
        TK_LOG(1, "\tAdd field '%s', type=%08X (value=%s)", column.name.c_str(), static_cast<unsigned>(column.vartype),
               value.to_string().c_str());
        try {
            VARTYPE vt = value.get_vartype();
            if (column.b_not_null && (vt == VT_EMPTY || vt == VT_NULL)) {
                TK_LOG(1, "Got NULL value for not null field");
                ole_variant replacement = ole_variant::from_string("", column.vartype);
                dao_check(records_->put_Collect(item.variant(), replacement.variant()));
            } else {
                dao_check(records_->put_Collect(item.variant(), value.variant()));
            }
        } catch (dao_exception& e) {
            if (e.error_number() != static_cast<std::int32_t>(jet::jet_error_code::record_too_large)) {
                e.set_column(column.name);
                throw;
            }
            ole_variant empty;
            dao_check(records_->put_Collect(item.variant(), empty.variant()));
            left_out_.push_back(i);
            TK_LOG(1, "Record is too large.");
        }
    }
    ++rec_count_;
    dao_check(records_->Update(jet::model::db_update_regular, VARIANT_FALSE));
    TK_LOG(1, "Commit new record into database");
}

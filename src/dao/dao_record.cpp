/*
 * Wraps the Fields collection of an open Jet record set as a udb_record of dao_field values. Each
 * dao_field keeps its Field pointer, reads the column's name, size, Required flag and
 * auto-increment bit once, and reads the value of whichever row the record set is on. dao_record
 * creates one dao_field per Field, in position order. After the record set moves, read_values
 * rereads only the values, so the column facts are fetched a single time per record.
 */
#include "dao/dao_record.hpp"

#include "dao/dao_call.hpp"
#include "ole/ole_misc.hpp"
#include "tk/tk_log.hpp"

using namespace jet::model;

// Several codes share one VARTYPE: 6, 7 and 21 all give VT_R8. Any code not listed falls to
// VT_BLOB, so an unrecognised column type is handled as binary.
VARTYPE dao_vartype_of(std::int16_t dao_type) {
    switch (dao_type) {
    case 1: return VT_BOOL;
    case 2: return VT_UI1;
    case 3: return VT_I2;
    case 4: return VT_I4;
    case 5: return VT_CY;
    case 6:
    case 7:
    case 21: return VT_R8;
    case 8:
    case 22:
    case db_date_time_ext: return VT_DATE;
    case 10:
    case 12: return VT_BSTR;
    case 16: return VT_I8;
    case 20: return VT_DECIMAL;
    default: return VT_BLOB;
    }
}

dao_field::dao_field(Field* field) : field_(field) {
    TK_ASSERT(field_, dao_rec_26);
    ole_bstr field_name;
    dao_check(field_->get_Name(field_name.out()));
    name = field_name.str();
    std::int32_t field_size = 0;
    dao_check(field_->get_Size(&field_size));
    size = field_size;
    VARIANT_BOOL required = 0;
    dao_check(field_->get_Required(&required));
    // VARIANT_BOOL true is -1, so only -1 marks the column as not null.
    b_not_null = required == -1;
    std::int32_t attributes = 0;
    dao_check(field_->get_Attributes(&attributes));
    b_auto_increment = (attributes & db_auto_incr_field) != 0;
    read_value();
}

void dao_field::read_value() {
    // The held variant is emptied before get_Value writes into it, so the previous row's value is
    // released rather than overwritten.
    clear();
    // A value that cannot be read (a damaged long value, say) fails the read with the engine's
    // text; left empty it would be copied on as if the row held nothing there.
    dao_check(field_->get_Value(variant_ptr()));
}

dao_field::~dao_field() = default;

// The type is asked of the engine on each call, not cached.
VARTYPE dao_field::get_vartype() const {
    TK_ASSERT(field_, dao_rec_154);
    std::int16_t type = 0;
    dao_check(field_->get_Type(&type));
    return dao_vartype_of(type);
}

std::uint32_t dao_field::precision() const {
    std::int16_t value = 0;
    dao_check(field_->get_Precision(&value));
    // Precision and Scale come back as signed 16-bit values and are widened unchanged.
    return static_cast<std::uint32_t>(value);
}

std::uint32_t dao_field::scale() const {
    std::int16_t value = 0;
    dao_check(field_->get_Scale(&value));
    return static_cast<std::uint32_t>(value);
}

dao_record::dao_record(Fields* fields) : fields_(fields) {
    TK_ASSERT(fields_, dao_rec_192);
    TK_LOG(1, "dao_record::dao_record: n_refs = %d", static_cast<int>(ole_ref_count(fields_.get())));
    std::int16_t count = 0;
    dao_check(fields_->get_Count(&count));
    reserve(static_cast<std::size_t>(count));
    // Items are fetched by position, so value i of the record is field i of the record set, which
    // read_values relies on.
    for (std::int16_t i = 0; i < count; ++i) {
        ole_com_ptr<Field> field;
        dao_check(fields_->get_Item(dao_long(i).variant(), field.out()), field);
        add_value(std::make_unique<dao_field>(field.get()));
    }
}

// Releases Fields in the body, before the base class destroys the dao_field values and their own
// Field pointers.
dao_record::~dao_record() { fields_.reset(); }

void dao_record::read_values() {
    // The static_cast holds because the constructor adds only dao_field values.
    for (std::size_t i = 0; i < size(); ++i) static_cast<dao_field&>((*this)[i]).read_value();
}

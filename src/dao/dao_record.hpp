// dao_record and dao_field: one row of an Access record set and one of its values, read
// through the record set's Fields. A dao_field reports the column type of its field (the type
// table below), not the type of the value it holds.
#pragma once

#include <cstdint>

#include "jet/model/model_interfaces.hpp"
#include "ole/ole_com_ptr.hpp"
#include "udb/udb_field_value.hpp"
#include "udb/udb_record.hpp"

// The model's VARTYPE of a DAO field type.
VARTYPE dao_vartype_of(std::int16_t dao_type);

class dao_field : public udb_field_value {
public:
    explicit dao_field(jet::model::Field* field);
    ~dao_field() override;
    VARTYPE get_vartype() const override;
    // Decimal fields: total digits and digits after the point.
    std::uint32_t precision() const;
    std::uint32_t scale() const;
    // Reads the value of the record set's current row in place of the one held.
    void read_value();

private:
    ole_com_ptr<jet::model::Field> field_;
};

class dao_record : public udb_record {
public:
    explicit dao_record(jet::model::Fields* fields);
    ~dao_record() override;
    // Reads the values of the record set's current row, keeping each field's column facts:
    // the next row of the same record set costs a read per value and nothing more.
    void read_values();

private:
    ole_com_ptr<jet::model::Fields> fields_;
};

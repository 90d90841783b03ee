// udb_field_value: one value of a record, the variant itself plus the column it belongs to
// (name, size as the engine gave it, NOT NULL and auto-increment flags). Engines derive from it
// (sql_field, dao_field) and may report the column type differently from the value's type.
#pragma once

#include <cstdint>
#include <string>

#include "ole/ole_variant.hpp"

class udb_field_value : public ole_variant {
public:
    udb_field_value() = default;
    // The value is copied, or moved when the caller hands over a temporary.
    udb_field_value(std::string name, std::int32_t size, ole_variant value, bool b_not_null, bool b_auto_increment);
    ~udb_field_value() override = default;

    // The type code of the column; here the type of the value held (VT_EMPTY when missing).
    virtual VARTYPE get_vartype() const;

    std::int32_t size = 0;
    std::string name;
    bool b_not_null = false;
    bool b_auto_increment = false;
};

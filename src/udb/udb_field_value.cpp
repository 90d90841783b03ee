#include "udb/udb_field_value.hpp"

udb_field_value::udb_field_value(std::string name, std::int32_t size, ole_variant value, bool b_not_null,
                                 bool b_auto_increment)
    : ole_variant(std::move(value)),
      size(size),
      name(std::move(name)),
      b_not_null(b_not_null),
      b_auto_increment(b_auto_increment) {}

VARTYPE udb_field_value::get_vartype() const { return vartype(); }

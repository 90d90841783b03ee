#include "udb/udb_field.hpp"

#include "tk/tk_log.hpp"
#include "udb/udb_field_value.hpp"

udb_field::udb_field(std::uint32_t size, std::string name, VARTYPE vartype, bool b_not_null, bool b_auto_increment,
                     ole_variant def_value, std::int32_t date_kind, std::uint32_t precision, std::uint32_t scale)
    : size(size),
      name(std::move(name)),
      vartype(vartype),
      b_auto_increment(b_auto_increment),
      b_not_null(b_not_null),
      def_value(std::move(def_value)),
      date_kind(date_kind),
      precision(precision),
      scale(scale) {
    TK_LOG(1, "Got field '%s', vartype=%d, size=%d, b_not_null=%d", this->name.c_str(), vartype, static_cast<int>(size),
           b_not_null);
}

udb_field::udb_field(const udb_field_value& value, const ole_variant& def_value, std::uint32_t precision,
                     std::uint32_t scale)
    : udb_field(static_cast<std::uint32_t>(value.size), value.name, value.get_vartype(), value.b_not_null,
                value.b_auto_increment, def_value, udb_date_unspecified, precision, scale) {}

bool udb_field::has_default() const { return !def_value.is_empty() && !def_value.to_string().empty(); }

// What an Access field's DefaultValue means as a value. Access keeps a default as an
// expression: a text in double or single quotes (a quote inside doubled), a date between #
// marks or in quotes, a number or word as it stands, any of them after an optional "=".
#pragma once

#include <cstdint>
#include <string>

#include "ole/ole_variant.hpp"

// The default of a field of this DAO type: empty (no default) for an empty expression; for a
// text or memo field the quoted text without its quotes, "" being the empty text; for a date
// the text between the marks; otherwise the expression itself.
ole_variant dao_default_value(const std::string& expression, std::int16_t type);

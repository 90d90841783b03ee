// The text index codes of the General sort order (Access 2010 format and later), as generated
// by scripts/gen-sort-order, in the record layout of general_legacy_table.hpp.
#pragma once

#include <cstddef>

namespace jet::sort_order {

extern const std::size_t general_record_count;
extern const std::size_t general_records_size;
extern const char general_records[];

}  // namespace jet::sort_order

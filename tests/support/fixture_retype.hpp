// A copy of an Access-made fixture with one column's type changed, for reading types that no
// fixture holds (Large Number from a Currency column, both 8 bytes) or a column type we do not
// read. The column is found by name in the user tables' definitions (first match).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vkp::test {

// Writes dir/<fixture name> with the column's type byte set to `type` and its extra flags to
// `ext_flags`; throws std::runtime_error when no user table has the column.
std::filesystem::path retyped_copy(const std::filesystem::path& fixture, const std::filesystem::path& dir,
                                   const std::string& column, uint8_t type, uint8_t ext_flags = 0);

}  // namespace vkp::test

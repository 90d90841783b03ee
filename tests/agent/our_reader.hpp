// Reads an .mdb with the project's own Access reader (the DAO-shaped engine's record sets) into
// the same shape as mdb-dump.mjs prints, so the same comparisons apply to both readers.
#pragma once

#include <filesystem>

#include "json_value.hpp"

namespace vkp::test {

// { "tables": [ { "name", "rows": [ { column: value } ] } ] }; null values, numbers as text,
// texts, dates as "YYYY-MM-DD HH:MM:SS", byte arrays as {"hex": ...}. Fails the test when the
// file cannot be read.
json_value read_with_our_reader(const std::filesystem::path& file);

}  // namespace vkp::test

// Which Access file format a conversion item is written in. The profile's "format=" value
// names it (2000, 2007, 2010, 2016 or 2019); without one the destination's name decides: a
// name ending in ".accdb" (any case) is written as Access 2010, every other name as Access
// 2000. A format that does not fit the name (2000 for an ".accdb", a later one for anything
// else) is refused before anything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "converter/citem.hpp"
#include "dao/dao_file_format.hpp"

// The format a profile value names; nothing for the empty text or an unknown one.
std::optional<dao_file_format> parse_destination_format(std::string_view text);
// True for the values a profile may hold: the empty text and the five format names.
bool is_destination_format_text(std::string_view text);
// True when path ends in ".accdb", ignoring case.
bool is_accdb_name(std::string_view path);
// The format item is written in; throws tk_exception with a message naming the destination
// when its format does not fit its name.
dao_file_format destination_format(const citem& item);
// Where a destination is written until it is complete: NAME.partial.mdb beside NAME.mdb,
// NAME.partial.accdb beside NAME.accdb (any other name: NAME.partial.mdb).
std::string partial_destination_path(const std::string& destination);

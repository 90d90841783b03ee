// How the item dialog keeps a destination's name and its file format in step: a format chosen
// gives the name the extension it is written to (.mdb for Access 2000, .accdb for the later
// ones), and a name edited by hand brings the format along. The profile's "format=" is left out
// when the format is the one the name implies anyway.
#pragma once

#include <string>

#include "dao/dao_file_format.hpp"

// The path with the extension the format is written to; an empty path, or one that already
// fits, stays. An .accdb becomes .mdb for Access 2000; for the later formats an .mdb becomes
// .accdb and any other name gets .accdb appended.
std::string destination_path_for(const std::string& path, dao_file_format format);

// The format for a path edited by hand: an .accdb keeps current when it is a later format than
// 2000, else takes later (the later format the user chose last, Access 2010 by default); any
// other name is written as Access 2000.
dao_file_format destination_format_for(const std::string& path, dao_file_format current, dao_file_format later);

// The profile's "format=" text for the format and path: empty when the path implies it.
std::string destination_format_key(dao_file_format format, const std::string& path);

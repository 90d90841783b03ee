// GUIDs as text: the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>
#include <string_view>

#include "ole/ole_base.hpp"

// Reads the registry form, braces optional, hexadecimal digits of either case. False (and
// out untouched) when the text is anything else.
bool ole_guid_from_string(std::string_view text, GUID& out);

// The registry form with braces and upper-case digits (as StringFromGUID2 writes it).
std::string ole_guid_to_string(const GUID& guid);

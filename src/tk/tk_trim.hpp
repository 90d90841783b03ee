// Trimming of blanks, as the INI reader and the date parser need it.
#pragma once

#include <string>
#include <string_view>

// The text without leading and trailing blanks (only code 32; tabs stay).
std::string tk_trim(std::string_view text);

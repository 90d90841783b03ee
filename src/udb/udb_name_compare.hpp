// How the model and the validators compare names of tables, columns and indexes: case ignored
// (Unicode case folding), each comparison traced at level 1 with the listed name it is made with.
#pragma once

#include <string>

#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

inline bool udb_same_name(const std::string& listed, const std::string& name) {
    TK_LOG(1, "tk_string::compare_no_case(%s)", listed.c_str());
    return tk_equal_nocase(listed, name);
}

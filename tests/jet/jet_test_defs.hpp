// Short builders of column and index definitions for the storage-engine tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/jet_types.hpp"

namespace jet_test {

inline jet::column_def col(const std::string& name, jet::column_type type, uint16_t size = 0) {
    jet::column_def c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// An index over the given columns, each ascending.
inline jet::index_def idx(const std::string& name, std::vector<uint16_t> cols, bool primary = false,
                          bool unique = false) {
    jet::index_def d;
    d.name = name;
    for (uint16_t c : cols) d.columns.push_back({c, true});
    d.primary = primary;
    d.unique = unique;
    return d;
}

}  // namespace jet_test

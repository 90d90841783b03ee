// One item of the conversion list: which MySQL database goes into which Access file, in which
// file format, and the two switches that restrict the work.
#pragma once

#include <string>

struct citem {
    std::string src;           // name of the MySQL source database
    std::string dest;          // path of the Access destination file (.mdb or .accdb)
    bool skip_idx = false;     // create the tables without their indexes
    bool tabdef_only = false;  // create the table definitions only, copy no rows
    // The profile's "format=" value: 2000, 2007, 2010, 2016, 2019, or empty for the format the
    // destination's name implies (destination_format.hpp).
    std::string format{};

    bool operator==(const citem&) const = default;
};

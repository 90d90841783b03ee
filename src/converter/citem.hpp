// One item of the conversion list: which MySQL database goes into which Access file, and the
// two switches that restrict the work.
#pragma once

#include <string>

struct citem {
    std::string src;           // name of the MySQL source database
    std::string dest;          // path of the Access destination file (.mdb)
    bool skip_idx = false;     // create the tables without their indexes
    bool tabdef_only = false;  // create the table definitions only, copy no rows

    bool operator==(const citem&) const = default;
};

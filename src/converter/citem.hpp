// One item of the conversion list: which MySQL database goes into which Access file, in which
// file format, the two switches that restrict the work, and what of the database is converted.
#pragma once

#include <map>
#include <string>

struct citem {
    std::string src;           // name of the MySQL source database
    std::string dest;          // path of the Access destination file (.mdb or .accdb)
    bool skip_idx = false;     // create the tables without their indexes
    bool tabdef_only = false;  // create the table definitions only, copy no rows
    // The profile's "format=" value: 2000, 2007, 2010, 2016, 2019, or empty for the format the
    // destination's name implies (destination_format.hpp).
    std::string format{};

    // What is converted (see table_selection.hpp); all empty: the whole database, as a table each.
    std::string tables{};                        // names or * ? patterns, comma-separated; empty: all
    std::string exclude{};                       // likewise, left out of those
    std::map<std::string, std::string> where{};  // table name -> MySQL condition its rows must meet
    bool views_as_queries = false;               // a view becomes a saved query where Access can say it

    bool operator==(const citem&) const = default;
};

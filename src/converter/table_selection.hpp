// Which tables of a source database a conversion item takes, and the row condition of each.
// "tables=" and "exclude=" hold comma-separated names or patterns ("*" any run of characters,
// "?" one character); an empty "tables=" takes every table. Names compare as the server compares
// table names: with case ignored when it stores them folded (lower_case_table_names 1 or 2),
// exactly otherwise.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/citem.hpp"

class table_selection {
public:
    table_selection(const citem& item, bool ignore_case);

    struct choice {
        std::vector<std::string> chosen;    // in the order given
        std::vector<std::string> left_out;  // by tables= or exclude=
    };
    // Splits the server's table names. A plain name in tables= or a where. key that names no
    // table raises tk_exception naming it.
    choice choose(const std::vector<std::string>& names) const;

    // Whether the item takes the table: tables= is empty or names or matches it, and exclude= does
    // not. Unlike choose(), names that are not there are not looked for.
    bool takes(const std::string& name) const;

    // The tables= and exclude= texts that take exactly the tables of names marked in taken (the
    // same length): both empty when every table is taken, else the shorter of a tables= list of
    // the taken ones and an exclude= list of the others (exclude= when both are as long). A name
    // is written so that it matches itself: a comma and spaces at either end stand as "?".
    // Nothing when neither list takes exactly those tables (such a "?" also matches a name
    // beside it).
    struct keys {
        std::string tables;
        std::string exclude;
    };
    static std::optional<keys> keys_for(const std::vector<std::string>& names, const std::vector<bool>& taken,
                                        bool ignore_case);

    // The row condition the profile gives the table (a where. key names one table, no pattern),
    // or null.
    const std::string* condition_for(const std::string& table) const;

    // Whether the pattern ("*", "?") matches the name, with case ignored or not.
    static bool matches(const std::string& pattern, const std::string& name, bool ignore_case);

private:
    bool same_name(const std::string& a, const std::string& b) const;
    bool any_matches(const std::vector<std::string>& patterns, const std::string& name) const;

    std::vector<std::string> tables_;
    std::vector<std::string> exclude_;
    const std::map<std::string, std::string>& where_;
    bool ignore_case_;
};

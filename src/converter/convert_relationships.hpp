// The last step of a database's conversion: every foreign key of the source becomes a
// relationship of the destination, enforced when the source's data satisfies it (one orphan
// test per key on the source; without rows copied nothing can be orphaned). A key the
// destination cannot take is traced and counted as left out; it never fails the database.
// Keys the source cannot list (the server refuses the statement) leave every relationship of
// the database out: counted as one item left out, with the server's text.
// Then the destination's own one-to-one keys between the parts of tables it split. A key between
// a converted table and one the item leaves out is left out too, and named.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "udb/udb_database.hpp"

struct relationship_counts {
    std::uint32_t enforced = 0;
    std::uint32_t unenforced = 0;
    std::uint32_t left_out = 0;
    // "fk_x (orders -> customers)" for each key whose other table is not converted.
    std::vector<std::string> left_with_tables;
    // Rules of enforced keys that Access cannot carry out (ON UPDATE SET NULL, SET DEFAULT).
    std::uint32_t rules_left_out = 0;
    // What was left out (keys, or rules of enforced keys), each named with the reason:
    // "foreign key fk_a of table a: ON UPDATE SET NULL, Access has no such rule".
    std::vector<std::string> notes;
    // Not empty when the source's keys could not be read: why (the server's text).
    std::string keys_unread;
    std::uint32_t total() const {
        return enforced + unenforced + left_out + static_cast<std::uint32_t>(left_with_tables.size());
    }
};

// table_names maps the source's table names to those the destination tables got; converted
// tells whether a source table is converted at all (null: every table is).
relationship_counts convert_relationships(udb_database& source, udb_database& destination,
                                          const t_names_map& table_names, bool rows_copied,
                                          const std::function<bool(const std::string&)>& converted = nullptr);

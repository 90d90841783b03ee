// The conversion list: one item per MySQL source database, kept in byte order of the names,
// which is the order a run visits them. It reads a session profile (".vkp") into itself and the
// connection settings, and writes both back out:
//
//   [MySQL settings]            connection settings, always the first section by name
//   host=... user=... pass=... port=...
//   (empty line)
//   [database 1]                one section per item, numbered from 1 in list order
//   src=...  dest=...  skip_idx=yes|no  tabdef_only=yes|no
//   tables=...  exclude=...  views=tables|queries  where.TABLE=CONDITION   (optional)
//   format=2000|2007|2010|2016|2019   only when the item names its file format
//
// Lines end in CR LF when written. When read, sections may have any names that sort after
// "MySQL settings", key order does not matter, and "#" comment lines and empty lines are allowed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "converter/citem.hpp"
#include "converter/mysql_connection.hpp"

class ccollection {
public:
    using item_map = std::map<std::string, citem>;

    static constexpr const char* format_message =
        "The specified profile does not comply with Varnook Pro format.\r\nPlease select another one.";

    // Removes every item and clears loaded.
    void clean_all();
    // The item of a source database, or null.
    citem* get_item(const std::string& src);
    const citem* get_item(const std::string& src) const;

    item_map::const_iterator begin() const { return items_.begin(); }
    item_map::const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Adds the item under its src; a name already present keeps its item (returns false).
    bool insert(const citem& item);
    // Removes the item of that source name; false when there is none.
    bool remove(const std::string& src);

    // Set when a profile was read completely; cleared whenever the list is emptied.
    bool loaded() const { return loaded_; }

    // Reads a profile into the list and the connection settings. Any malformed profile (and a
    // file that cannot be read) raises tk_exception with format_message followed by a line
    // saying what is wrong and on which line; a failure in an item section leaves the connection
    // settings replaced and the items read before it. A second section naming a source database
    // already listed is passed over (the first in section-name order stays) and noted in
    // ignored().
    void load_from(const std::string& path, mysql_connection& connection);
    // Writes the connection settings and the list as a profile, readable by its owner only (it
    // holds the password). The file is replaced whole or not at all; returns false when it could
    // not be written.
    bool store(const std::string& path, const mysql_connection& connection) const;

    // "yes" / "no" in any letter case, empty = no; anything else is the format message.
    static bool parse_flag(const std::string& text);
    // "queries" / "tables" in any letter case, empty = tables; true for queries; anything else is
    // the format message.
    static bool parse_views(const std::string& text);

    // What the last load passed over, a sentence each (a source database named twice).
    const std::vector<std::string>& ignored() const { return ignored_; }

private:
    item_map items_;
    std::vector<std::string> ignored_;
    bool loaded_ = false;
};

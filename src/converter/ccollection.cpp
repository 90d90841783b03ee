/*
 * Reads and writes session profiles for the conversion list held in items_, a map keyed by source
 * database name. load_from parses the file with re_ini_file and takes the connection settings from
 * the first section. It then clears the list and builds one citem per further section, with
 * read_selection supplying the optional selection keys; insert keeps the first item per name, and
 * the rest are noted in ignored_. store renders the same layout back through write_selection and
 * hands the whole text to tk_write_file_atomically. parse_flag and parse_views turn yes/no and
 * queries/tables values into booleans and throw the format message otherwise.
 */
#include "converter/ccollection.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <string_view>
#include <unistd.h>

#include "converter/destination_format.hpp"
#include "re/re_ini_file.hpp"
#include "tk/tk_atomic_file.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

// An absent key reads as the empty string, so callers treat missing and empty alike; parse_flag
// then gives false.
std::string value_of(const re_ini_section& section, const char* key) {
    const std::string* value = section.find(key);
    return value ? *value : std::string();
}

// The keys that choose what of a database is converted. A where. line is split at its first
// "=", as a condition may hold one.
void read_selection(const re_ini_section& section, citem& item) {
    item.tables = value_of(section, "tables");
    item.exclude = value_of(section, "exclude");
    item.views_as_queries = ccollection::parse_views(value_of(section, "views"));
    static constexpr std::string_view where_prefix = "where.";
    for (const auto& [key, value] : section.pairs_split_at_first()) {
        // A key must be longer than the prefix and start with it, so "where." alone is skipped,
        // and "where.orders" gives the table name "orders".
        if (key.size() <= where_prefix.size() || key.compare(0, where_prefix.size(), where_prefix) != 0) continue;
        // An empty condition adds nothing, and emplace keeps the first condition if the same table
        // name comes again.
        if (!value.empty()) item.where.emplace(key.substr(where_prefix.size()), value);
    }
}

// Written only when they differ from converting everything, so a profile without them stays
// as it was.
void write_selection(const citem& item, std::string& text) {
    if (!item.tables.empty()) text += "tables=" + item.tables + "\r\n";
    if (!item.exclude.empty()) text += "exclude=" + item.exclude + "\r\n";
    if (item.views_as_queries) text += "views=queries\r\n";
    for (const auto& [table, condition] : item.where) text += "where." + table + "=" + condition + "\r\n";
}

}  // namespace

void ccollection::clean_all() {
    TK_LOG(1, "ccollection::clean_all");
    items_.clear();
    loaded_ = false;
}

citem* ccollection::get_item(const std::string& src) {
    TK_LOG(1, "ccollection::get_item(%s)", src.c_str());
    auto it = items_.find(src);
    return it == items_.end() ? nullptr : &it->second;
}

const citem* ccollection::get_item(const std::string& src) const {
    // Shares the lookup and its log line with the non-const overload and hands the pointer back as
    // const.
    return const_cast<ccollection*>(this)->get_item(src);
}

// std::map::emplace leaves an existing entry untouched, so a duplicate src returns false and the
// first item stays.
bool ccollection::insert(const citem& item) { return items_.emplace(item.src, item).second; }

bool ccollection::remove(const std::string& src) { return items_.erase(src) > 0; }

bool ccollection::parse_flag(const std::string& text) {
    std::string lower;
    // Lowers ASCII letters only, so "YES" and "Yes" both match; any other byte passes through
    // unchanged.
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "yes") return true;
    if (lower == "no" || lower.empty()) return false;
    throw tk_exception(format_message);
}

bool ccollection::parse_views(const std::string& text) {
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "queries") return true;
    if (lower == "tables" || lower.empty()) return false;
    throw tk_exception(format_message);
}

void ccollection::load_from(const std::string& path, mysql_connection& connection) {
    TK_LOG(1, "ccollection::load_from(%s)", path.c_str());
    // Every failure message is format_message, then one line describing the problem.
    auto malformed = [](const std::string& problem) {
        return tk_exception(std::string(format_message) + "\n" + problem);
    };
    // A file that cannot be opened reads as an empty input, which has no section.
    std::ifstream file(path, std::ios::binary);
    std::istringstream nothing;
    // The stream is chosen before re_ini_file reads it, so a path that cannot be opened gives zero
    // sections and the "cannot be read" message below.
    re_ini_file ini(file.is_open() ? static_cast<std::istream&>(file) : nothing);
    if (!ini.valid()) throw malformed(ini.problem());
    if (ini.sections().empty())
        throw malformed(file.is_open() ? "The file has no [MySQL settings] section." : "The file cannot be read.");

    auto section = ini.sections().begin();
    // The first section in the ini's iteration order must be the settings; a file that has [MySQL
    // settings] elsewhere gets an error naming that first section and its header line.
    if (section->first != "MySQL settings") {
        if (!ini.find("MySQL settings")) throw malformed("The file has no [MySQL settings] section.");
        throw malformed("Line " + std::to_string(section->second->header_line()) + ": the section [" + section->first +
                        "] is not one of a profile.");
    }
    const re_ini_section& settings = *section->second;
    connection.host = value_of(settings, "host");
    connection.user = value_of(settings, "user");
    connection.password = value_of(settings, "pass");
    std::string port = value_of(settings, "port");
    // An empty or absent port keeps whatever port the connection already had.
    if (!port.empty()) connection.port = port;

    // The list is cleared only here, so an error above leaves the items untouched, while an error
    // in an item section below leaves the settings replaced and the items read so far.
    clean_all();
    ignored_.clear();
    std::map<std::string, std::string> section_of;  // source database -> the section that named it
    for (++section; section != ini.sections().end(); ++section) {
        const re_ini_section& s = *section->second;
        auto flag = [&](const char* key) {
            try {
                return parse_flag(value_of(s, key));
            } catch (const tk_exception&) {
                throw malformed("Line " + std::to_string(s.line_of(key)) + ": " + key + " must be yes or no.");
            }
        };
        citem item;
        item.src = value_of(s, "src");
        item.dest = value_of(s, "dest");
        item.skip_idx = flag("skip_idx");
        item.tabdef_only = flag("tabdef_only");
        item.format = value_of(s, "format");
        if (!is_destination_format_text(item.format))
            throw malformed("Line " + std::to_string(s.line_of("format")) + ": format=" + item.format +
                            " is not a file format (2000, 2007, 2010, 2016 or 2019).");
        read_selection(s, item);
        // The rejected duplicate is noted in ignored_, together with the section that was kept,
        // found in section_of.
        if (!insert(item)) {
            ignored_.push_back("The profile names the database " + item.src + " twice: [" + section->first +
                               "] (line " + std::to_string(s.header_line()) + ", dest=" + item.dest +
                               ") is ignored, [" + section_of[item.src] + "] is converted.");
            continue;
        }
        section_of[item.src] = section->first;
    }
    // Reached only when every section parsed; any throw above leaves loaded_ false, since
    // clean_all cleared it.
    loaded_ = true;
}

bool ccollection::store(const std::string& path, const mysql_connection& connection) const {
    TK_LOG(1, "ccollection::store(%s)", path.c_str());
    std::string text = "[MySQL settings]\r\n";
    text += "host=" + connection.host + "\r\n";
    text += "user=" + connection.user + "\r\n";
    text += "pass=" + connection.password + "\r\n";
    text += "port=" + connection.port + "\r\n";
    // Sections are renumbered from 1 in map order, so the section names of a loaded file are not
    // kept.
    int n = 1;
    for (const auto& [name, item] : items_) {
        text += "\r\n[database " + std::to_string(n++) + "]\r\n";
        text += "src=" + item.src + "\r\n";
        text += "dest=" + item.dest + "\r\n";
        text += std::string("skip_idx=") + (item.skip_idx ? "yes" : "no") + "\r\n";
        text += std::string("tabdef_only=") + (item.tabdef_only ? "yes" : "no") + "\r\n";
        write_selection(item, text);
        // format= is written only when set, so an item whose format follows its destination's name
        // gets no format line.
        if (!item.format.empty()) text += "format=" + item.format + "\r\n";
    }

    // Written beside the target with mode 0600 and renamed over it: the old profile stays whole
    // if anything fails, and the password is never readable by others.
    try {
        // S_IRUSR | S_IWUSR is mode 0600; a std::system_error is logged at level 3 and reported as
        // false rather than passed on.
        tk_write_file_atomically(path, text, S_IRUSR | S_IWUSR);
        return true;
    } catch (const std::system_error& e) {
        TK_LOG(3, "The session profile %s could not be written: %s", path.c_str(), e.what());
        return false;
    }
}

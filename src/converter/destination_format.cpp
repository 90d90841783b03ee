/*
 * Maps a profile's format text to a DAO file format and checks it against the destination's
 * extension, compared without regard to case; it also derives the partial file's name from the
 * destination.
 */
#include "converter/destination_format.hpp"

#include "tk/tk_exception.hpp"
#include "tk/tk_nocase.hpp"

namespace {

constexpr std::string_view accdb_ext = ".accdb";
constexpr std::string_view mdb_ext = ".mdb";

bool ends_with_nocase(std::string_view text, std::string_view tail) {
    // Strictly longer: a name that is nothing but the extension, such as ".mdb", does not count as
    // ending in it.
    return text.size() > tail.size() && tk_equal_nocase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

std::optional<dao_file_format> parse_destination_format(std::string_view text) {
    // Only the exact text matches; "2010 " or "v2010" is unknown.
    if (text == "2000") return dao_file_format::access2000;
    if (text == "2007") return dao_file_format::access2007;
    if (text == "2010") return dao_file_format::access2010;
    if (text == "2016") return dao_file_format::access2016;
    if (text == "2019") return dao_file_format::access2019;
    return std::nullopt;
}

bool is_destination_format_text(std::string_view text) {
    // Empty is accepted because it means the destination's name decides the format.
    return text.empty() || parse_destination_format(text).has_value();
}

bool is_accdb_name(std::string_view path) { return ends_with_nocase(path, accdb_ext); }

dao_file_format destination_format(const citem& item) {
    const bool accdb = is_accdb_name(item.dest);
    // For example, "sales.ACCDB" gives Access 2010 and "sales.db" gives Access 2000.
    if (item.format.empty()) return accdb ? dao_file_format::access2010 : dao_file_format::access2000;
    auto format = parse_destination_format(item.format);
    if (!format) throw tk_exception("Unknown Access file format " + item.format + " for " + item.dest + ".");
    // Format 2000 goes only to a name not ending in .accdb, and later formats only to .accdb;
    // format 2016 with "sales.mdb" is refused.
    if (*format == dao_file_format::access2000 && accdb)
        throw tk_exception("The Access 2000 format (format=2000) is written to .mdb files, not to " + item.dest +
                           ".\nPlease name the destination .mdb or choose format 2007 or later.");
    if (*format != dao_file_format::access2000 && !accdb)
        throw tk_exception("The Access " + item.format + " format (format=" + item.format +
                           ") is written to .accdb files, not to " + item.dest +
                           ".\nPlease name the destination .accdb or choose format 2000.");
    return *format;
}

std::string partial_destination_path(const std::string& destination) {
    const std::string_view name(destination);
    // The extension is replaced in lower case: "A.MDB" gives "A.partial.mdb", and ".mdb" alone
    // gives ".mdb.partial.mdb".
    if (is_accdb_name(name)) return destination.substr(0, destination.size() - accdb_ext.size()) + ".partial.accdb";
    if (ends_with_nocase(name, mdb_ext))
        return destination.substr(0, destination.size() - mdb_ext.size()) + ".partial.mdb";
    return destination + ".partial.mdb";
}

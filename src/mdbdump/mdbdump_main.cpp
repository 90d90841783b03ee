// mdbdump: prints the schema and rows of an .mdb or .accdb file, as text or as JSON lines.
//   mdbdump [--json] [--system] [--schema-only] [--table NAME] FILE
// Text: per table "TABLE name (rows N)", its columns with type, size and flags, then one
// tab-separated line per row. JSON lines: one {"table":...} object per table, then one
// {"row":[...]} object per row. A table holding a column of a type it does not read
// (attachments, multi-valued and calculated fields) is left out with a message naming the
// column, and the exit status is 1. Then the relationships: text "RELATIONSHIP name: table (columns)
// -> referenced (columns)" with its rules; JSON one {"relationship":...} object each.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.hpp"
#include "jet/jet_errors.hpp"

namespace {

// The usage line goes to stderr even for --help, which exits 0.
void usage() { std::fputs("usage: mdbdump [--json] [--system] [--schema-only] [--table NAME] FILE\n", stderr); }

void json_string(std::string& out, std::string_view s) {
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

// A text cell on one line: tabs, newlines and backslashes escaped.
void text_cell(std::string& out, std::string_view s) {
    // Doubling backslashes keeps a real tab, written as backslash-t, apart from a backslash
    // followed by 't' in the data. Example: a, tab, b prints as a\tb, while a backslash and b
    // prints as a\\b.
    for (char c : s) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out.push_back(c);
    }
}

// The prefix test is case-sensitive: "MSysObjects" is a system name, "msysX" is not.
bool is_system_name(const std::string& name) { return name.rfind("MSys", 0) == 0; }

// Separates names with "," in JSON and ", " in text; JSON names are quoted, text names are written
// as they are.
void column_list(std::string& out, const std::vector<std::string>& columns, bool json) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k) out += json ? "," : ", ";
        if (json) json_string(out, columns[k]);
        else out += columns[k];
    }
}

void print_relationships(jet::database& db, bool json, bool system, const std::string& only) {
    std::string out;
    for (const auto& r : db.relationships()) {
        // A relationship counts as a system one when either side is a system table. --table keeps
        // those that name the table on either side.
        if (!system && (is_system_name(r.table) || is_system_name(r.referenced_table))) continue;
        if (!only.empty() && r.table != only && r.referenced_table != only) continue;
        const bool updates = r.flags & jet::relation_flag::update_cascade;
        const bool deletes = r.flags & jet::relation_flag::delete_cascade;
        const bool one_to_one = r.flags & jet::relation_flag::unique;
        out.clear();
        if (json) {
            out += "{\"relationship\":";
            json_string(out, r.name);
            out += ",\"table\":";
            json_string(out, r.table);
            out += ",\"columns\":[";
            column_list(out, r.columns, true);
            out += "],\"referenced_table\":";
            json_string(out, r.referenced_table);
            out += ",\"referenced_columns\":[";
            column_list(out, r.referenced_columns, true);
            // All four flags are always written, so every JSON relationship object has the same
            // keys.
            out += std::string("],\"enforced\":") + (r.enforced() ? "true" : "false") +
                   ",\"cascade_updates\":" + (updates ? "true" : "false") +
                   ",\"cascade_deletes\":" + (deletes ? "true" : "false") +
                   ",\"one_to_one\":" + (one_to_one ? "true" : "false") + "}\n";
        } else {
            out += "RELATIONSHIP " + r.name + ": " + r.table + " (";
            column_list(out, r.columns, false);
            out += ") -> " + r.referenced_table + " (";
            column_list(out, r.referenced_columns, false);
            out += ")";
            out += r.enforced() ? " ENFORCED" : " NOT ENFORCED";
            if (updates) out += " CASCADE UPDATES";
            if (deletes) out += " CASCADE DELETES";
            if (one_to_one) out += " ONE TO ONE";
            out += "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
}

// The kinds written bare in JSON, without quotes; every other non-null kind is written as a JSON
// string.
bool numeric_json(jet::value_kind k) {
    return k == jet::value_kind::integer || k == jet::value_kind::floating || k == jet::value_kind::boolean;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false, system = false, schema_only = false;
    std::string only, file;
    // "--table" as the last argument has no name to take, falls to the dash check, and gives exit
    // code 2. A later plain argument replaces an earlier file name.
    for (int k = 1; k < argc; ++k) {
        std::string_view a = argv[k];
        if (a == "--json") json = true;
        else if (a == "--system") system = true;
        else if (a == "--schema-only") schema_only = true;
        else if (a == "--table" && k + 1 < argc) only = argv[++k];
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            usage();
            return 2;
        } else file = std::string(a);
    }
    if (file.empty()) {
        usage();
        return 2;
    }
    int status = 0;
    try {
        auto db = jet::database::open(file, true);
        std::string out;
        for (const auto& info : std::vector<jet::table_info>(db->tables())) {
            if (info.system() && !system) continue;
            if (!only.empty() && info.name != only) continue;
            // A listed table that cannot be found is skipped without a message, and the status
            // does not change.
            jet::table* t = db->find_table(info.name);
            if (!t) continue;
            // A table with a column this reader cannot show is left out whole, with the reason;
            // the other tables are still printed.
            if (std::string unread = t->unread_columns(); !unread.empty()) {
                std::fprintf(stderr, "mdbdump: %s: table %s: %s\n", file.c_str(), info.name.c_str(), unread.c_str());
                // The status becomes 1, but the remaining tables and the relationships are still
                // printed.
                status = 1;
                continue;
            }
            const auto& cols = t->def().columns;
            out.clear();
            if (json) {
                out += "{\"table\":";
                json_string(out, info.name);
                out += ",\"system\":" + std::string(info.system() ? "true" : "false");
                out += ",\"rows\":" + std::to_string(t->row_count()) + ",\"columns\":[";
                for (std::size_t k = 0; k < cols.size(); ++k) {
                    const auto& c = cols[k];
                    if (k) out += ",";
                    out += "{\"name\":";
                    json_string(out, c.name);
                    out += ",\"type\":";
                    json_string(out, jet::type_name(c.type));
                    out += ",\"size\":" + std::to_string(c.size);
                    // Precision and scale are written only for numeric columns.
                    if (c.type == jet::column_type::numeric)
                        out +=
                            ",\"precision\":" + std::to_string(c.precision) + ",\"scale\":" + std::to_string(c.scale);
                    out += std::string(",\"auto\":") + (c.auto_number ? "true" : "false");
                    out += std::string(",\"required\":") + (c.required ? "true" : "false");
                    out += std::string(",\"allowZeroLength\":") + (c.allow_zero_length ? "true" : "false");
                    if (!c.default_value.empty()) {
                        out += ",\"default\":";
                        json_string(out, c.default_value);
                    }
                    out += "}";
                }
                out += "]}\n";
            } else {
                out += "TABLE " + info.name + " (rows " + std::to_string(t->row_count()) + ")" +
                       (info.system() ? " system" : "") + "\n";
                for (const auto& c : cols) {
                    out += "  " + c.name + "\t" + jet::type_name(c.type);
                    // Text columns show half their size: a size of 510 prints "(255)". Binary
                    // columns show their size as it stands.
                    if (c.type == jet::column_type::text) out += "(" + std::to_string(c.size / 2) + ")";
                    else if (c.type == jet::column_type::binary) out += "(" + std::to_string(c.size) + ")";
                    else if (c.type == jet::column_type::numeric)
                        out += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
                    if (c.auto_number) out += " AUTO";
                    if (c.required) out += " REQUIRED";
                    if (!c.default_value.empty()) out += " DEFAULT " + c.default_value;
                    out += "\n";
                }
                for (const auto& ix : t->def().indexes) {
                    out += "  INDEX " + ix.name + (ix.primary ? " PRIMARY" : "") + (ix.unique ? " UNIQUE" : "") + " (";
                    for (std::size_t k = 0; k < ix.columns.size(); ++k) {
                        if (k) out += ", ";
                        // at() throws std::out_of_range for a column number outside the table.
                        // That exception is caught below and ends the whole dump with 1.
                        out += cols.at(ix.columns[k].column).name + (ix.columns[k].ascending ? "" : " DESC");
                    }
                    out += ")\n";
                }
            }
            // The table's header is written before its rows, so every row follows the table it
            // belongs to.
            std::fwrite(out.data(), 1, out.size(), stdout);
            // --schema-only skips only the rows; the relationships are still printed at the end.
            if (schema_only) continue;
            auto cursor = t->rows();
            while (cursor.next()) {
                const auto& row = cursor.row();
                out.clear();
                if (json) {
                    out += "{\"row\":[";
                    for (std::size_t k = 0; k < row.size(); ++k) {
                        if (k) out += ",";
                        // Null becomes null and booleans become true or false. Integers and floats
                        // go in bare as their display text, and everything else is quoted.
                        if (row[k].is_null()) out += "null";
                        else if (row[k].kind == jet::value_kind::boolean) out += row[k].b ? "true" : "false";
                        else if (numeric_json(row[k].kind)) out += jet::to_display_text(row[k], cols[k].type);
                        else json_string(out, jet::to_display_text(row[k], cols[k].type));
                    }
                    out += "]}\n";
                } else {
                    for (std::size_t k = 0; k < row.size(); ++k) {
                        if (k) out += "\t";
                        // In text output a null is written as NULL, unquoted, in its tab-separated
                        // cell.
                        if (row[k].is_null()) out += "NULL";
                        else text_cell(out, jet::to_display_text(row[k], cols[k].type));
                    }
                    out += "\n";
                }
                std::fwrite(out.data(), 1, out.size(), stdout);
            }
        }
        // The relationships follow all tables, including those left out for unread columns.
        print_relationships(*db, json, system, only);
    } catch (const jet::jet_error& e) {
        // A read error stops the dump at once, so no further tables or relationships are printed,
        // and the engine's error number is shown.
        std::fprintf(stderr, "mdbdump: %s: %s (error %d)\n", file.c_str(), e.what(), e.number());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mdbdump: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    // The status is 0, or 1 when at least one table was left out.
    return status;
}

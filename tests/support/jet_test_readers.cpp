/*
 * Reads an Access database through outside tools into a reader_result of named tables, each with
 * named, typed columns and rows of optional text cells, where nullopt means null.
 * read_with_mdbtools runs mdb-tables, then runs mdb-schema for each table and parses its column
 * lines; when rows are wanted it also parses mdb-export's CSV. read_with_mdb_reader runs a node
 * script and parses its JSON with the small parser here. Both stop at the first failing step: they
 * put the message in error and return before ok is set, so tables read before the failure stay in
 * the result.
 */
#include "support/jet_test_readers.hpp"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/test_env.hpp"
#include "tk/tk_text.hpp"

namespace vkp::test {

namespace {

// CSV as mdb-export writes it: commas, quoted texts with doubled quotes, unquoted empty = null.
std::vector<std::vector<std::optional<std::string>>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<std::optional<std::string>> row;
    std::size_t i = 0;
    bool line_started = false;
    while (i < text.size()) {
        line_started = true;
        // A quoted value keeps newlines and commas, and a doubled quote becomes one quote. A
        // quoted empty text "" stays an empty string, while an unquoted empty field becomes null.
        if (text[i] == '"') {
            std::string v;
            ++i;
            while (i < text.size()) {
                if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    v.push_back('"');
                    i += 2;
                } else if (text[i] == '"') {
                    ++i;
                    break;
                } else v.push_back(text[i++]);
            }
            row.emplace_back(std::move(v));
        } else {
            std::string v;
            while (i < text.size() && text[i] != ',' && text[i] != '\n') v.push_back(text[i++]);
            if (v.empty()) row.emplace_back(std::nullopt);
            else row.emplace_back(std::move(v));
        }
        // For "1,,x\n" the first comma continues with an empty (null) field, and the row becomes
        // "1", null, "x".
        if (i < text.size() && text[i] == ',') {
            ++i;
            // A comma ending the line: the last value is null, and the row ends here.
            if (i < text.size() && text[i] != '\n') continue;
            row.emplace_back(std::nullopt);
        }
        if (i < text.size() && text[i] == '\n') ++i;
        rows.push_back(std::move(row));
        row.clear();
        line_started = false;
    }
    if (line_started) rows.push_back(std::move(row));
    return rows;
}

// A small JSON reader, enough for mdb-dump.mjs output.
struct json {
    // Numbers are kept as their literal text, not converted, so cells compare as written in the
    // output.
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    std::string text;  // number literal, string value, "true"/"false"
    std::vector<json> items;
    std::vector<std::string> keys;  // objects: keys parallel to items
    // Linear search returning the first item with that key; nullptr when the key is absent or the
    // value is not an object.
    const json* get(const std::string& key) const {
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (keys[k] == key) return &items[k];
        return nullptr;
    }
};

// Holds a reference to the input, which must outlive the parser; i is the cursor shared by all
// methods. Separators such as ':' and ',' are skipped without checking, so it expects well-formed
// input.
struct json_parser {
    const std::string& s;
    std::size_t i = 0;
    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Expects i on the opening quote and leaves it just past the closing quote.
    std::string str() {
        std::string out;
        ++i;  // opening quote
        while (i < s.size() && s[i] != '"') {
            if (s[i] != '\\') {
                out.push_back(s[i++]);
                continue;
            }
            char e = s[++i];
            ++i;
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                uint32_t cp = uint32_t(std::stoul(s.substr(i, 4), nullptr, 16));
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
                    uint32_t lo = uint32_t(std::stoul(s.substr(i + 2, 4), nullptr, 16));
                    i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                tk_append_utf8(out, cp);
                break;
            }
            default: out.push_back(e);
            }
        }
        ++i;
        return out;
    }
    // Dispatches on the first non-space character and leaves i just past the value.
    json value() {
        ws();
        json v;
        if (i >= s.size()) throw std::runtime_error("truncated JSON");
        char c = s[i];
        if (c == '{') {
            v.kind = json::object;
            ++i;
            ws();
            if (s[i] == '}') {
                ++i;
                return v;
            }
            for (;;) {
                ws();
                v.keys.push_back(str());
                ws();
                ++i;  // ':'
                v.items.push_back(value());
                ws();
                // Reads the separator after each member: '}' ends the object, and anything else, a
                // comma, goes on to the next key.
                if (s[i++] == '}') break;
            }
        } else if (c == '[') {
            v.kind = json::array;
            ++i;
            ws();
            if (s[i] == ']') {
                ++i;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                ws();
                if (s[i++] == ']') break;
            }
        } else if (c == '"') {
            v.kind = json::string;
            v.text = str();
        } else if (s.compare(i, 4, "null") == 0) {
            i += 4;
        } else if (s.compare(i, 4, "true") == 0) {
            v.kind = json::boolean;
            v.text = "true";
            i += 4;
        } else if (s.compare(i, 5, "false") == 0) {
            v.kind = json::boolean;
            v.text = "false";
            i += 5;
        } else {
            v.kind = json::number;
            std::size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' ||
                                    s[i] == '.' || s[i] == 'e' || s[i] == 'E'))
                ++i;
            if (start == i) throw std::runtime_error("bad JSON");
            v.text = s.substr(start, i - start);
        }
        return v;
    }
};

// Strips whitespace from both ends; an all-space string becomes empty.
std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t k = 0;
    while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
    return s.substr(k);
}

}  // namespace

// First column with exactly that name, or nullptr.
const reader_column* reader_table::column(const std::string& n) const {
    for (const auto& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

// Position of the first column with that name, or -1, matching the cell order of each row.
int reader_table::column_index(const std::string& n) const {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].name == n) return int(k);
    return -1;
}

// First table with exactly that name, or nullptr.
const reader_table* reader_result::table(const std::string& n) const {
    for (const auto& t : tables)
        if (t.name == n) return &t;
    return nullptr;
}

// Two lowercase digits per byte, high nibble first, so the bytes 0x0A 0xFF give "0aff".
std::string hex_lower(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

reader_result read_with_mdbtools(const std::filesystem::path& file, bool with_rows) {
    reader_result result;
    const std::string q = shell_quote(file.string());
    // One table name per line; stderr is merged so that a failure's message ends up in error.
    auto names = run_command("mdb-tables -1 " + q + " 2>&1");
    if (names.status != 0) {
        result.error = "mdb-tables failed (" + std::to_string(names.status) + "): " + names.out;
        return result;
    }
    std::istringstream lines(names.out);
    std::string name;
    while (std::getline(lines, name)) {
        if (name.empty()) continue;
        reader_table t;
        t.name = name;
        auto schema = run_command("mdb-schema -T " + shell_quote(name) + " " + q + " 2>&1");
        if (schema.status != 0) {
            result.error = "mdb-schema failed: " + schema.out;
            return result;
        }
        // Lines like "\t[Name]\t\t\tText (50), " between "(" and ");".
        std::istringstream sl(schema.out);
        std::string line;
        bool inside = false;
        while (std::getline(sl, line)) {
            std::string tl = trim(line);
            // Column lines are read only between a line "(" and the first line starting with ");".
            if (tl == "(") {
                inside = true;
                continue;
            }
            if (tl.rfind(");", 0) == 0) break;
            if (!inside || tl.empty() || tl[0] != '[') continue;
            std::size_t close = tl.find(']');
            reader_column c;
            // From "\t[Name]\t\t\tText (50) NOT NULL, " the name is "Name", and trimming, dropping
            // the comma and cutting at " NOT NULL" leave the type "Text (50)".
            c.name = tl.substr(1, close - 1);
            std::string type = trim(tl.substr(close + 1));
            if (!type.empty() && type.back() == ',') type.pop_back();
            type = trim(type);
            if (auto nn = type.find(" NOT NULL"); nn != std::string::npos) type.erase(nn);
            c.type = type;
            t.columns.push_back(std::move(c));
        }
        if (with_rows) {
            // Asks for binary cells as hex and for dates and times as "%Y-%m-%d %H:%M:%S"; stderr
            // is dropped so it cannot mix into the CSV.
            auto rows = run_command("mdb-export -b hex -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + q + " " +
                                    shell_quote(name) + " 2>/dev/null");
            if (rows.status != 0) {
                result.error = "mdb-export failed for " + name;
                return result;
            }
            auto parsed = parse_csv(rows.out);
            // Starts at 1 to drop the header line; the cells of each row stay in CSV column order.
            for (std::size_t k = 1; k < parsed.size(); ++k) t.rows.push_back(std::move(parsed[k]));
        }
        result.tables.push_back(std::move(t));
    }
    result.ok = true;
    return result;
}

reader_result read_with_mdb_reader(const std::filesystem::path& file, bool with_rows, bool with_system) {
    reader_result result;
    // The script's path is resolved from the source tree, not the working directory.
    std::string script = (source_dir() / "tests/tools/node/mdb-dump.mjs").string();
    auto out = run_command("node " + shell_quote(script) + " " + shell_quote(file.string()) +
                           (with_rows ? "" : " --no-rows") + (with_system ? " --system" : "") + " 2>&1");
    if (out.status != 0) {
        // Only the first 2000 characters of the output are kept in the message.
        result.error = "mdb-reader failed (" + std::to_string(out.status) + "): " + out.out.substr(0, 2000);
        return result;
    }
    try {
        json_parser p{out.out};
        json doc = p.value();
        const json* tables = doc.get("tables");
        if (!tables) throw std::runtime_error("no tables");
        for (const auto& jt : tables->items) {
            reader_table t;
            t.name = jt.get("name")->text;
            for (const auto& jc : jt.get("columns")->items) {
                reader_column c;
                c.name = jc.get("name")->text;
                c.type = jc.get("type")->text;
                // Size is set only when the JSON gives a number; the mdbtools reader never sets
                // it.
                if (const json* s = jc.get("size"); s && s->kind == json::number) c.size = std::atol(s->text.c_str());
                t.columns.push_back(std::move(c));
            }
            if (const json* rows = jt.get("rows")) {
                for (const auto& jr : rows->items) {
                    // Each row starts with one null cell per column, and cells are placed by key
                    // name, so keys that match no column are ignored.
                    std::vector<std::optional<std::string>> row(t.columns.size());
                    for (std::size_t k = 0; k < jr.keys.size(); ++k) {
                        int idx = t.column_index(jr.keys[k]);
                        if (idx < 0) continue;
                        const json& v = jr.items[k];
                        if (v.kind == json::null) continue;
                        // Object values contribute only their "hex" member, and objects without
                        // one leave the cell null.
                        if (v.kind == json::object) {
                            if (const json* h = v.get("hex")) row[std::size_t(idx)] = h->text;
                            continue;
                        }
                        // Other values keep their text, so numbers stay literal and booleans
                        // become "true" or "false".
                        row[std::size_t(idx)] = v.text;
                    }
                    t.rows.push_back(std::move(row));
                }
            }
            result.tables.push_back(std::move(t));
        }
    } catch (const std::exception& e) {
        result.error = std::string("mdb-reader output not understood: ") + e.what();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace vkp::test

/*
 * Parses a REGEDIT4 text into a preamble and sections of entries, with each entry keeping its
 * physical lines, and renders it back by joining the lines with '\n'. set rewrites only the lines
 * of the entry it changes or adds, in the document's own line ending, so untouched lines come back
 * as read. Parsed entries carry a name and a tk_reg_value decoded from the quoted, dword: or hex
 * forms. Lookups match key paths and names with tk_equal_nocase and take the first match.
 */
#include "tk/tk_reg_document.hpp"

#include <cstdio>
#include <utility>

#include "tk/tk_nocase.hpp"

namespace {

constexpr std::string_view header_line = "REGEDIT4";

// Lines are kept exactly as read (a CR of a CR LF ending included) and interpreted without
// surrounding blanks, tabs and CRs.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Anything between the brackets counts as the key path, even nothing: "[]" is a header with an
// empty key path.
bool is_section_header(std::string_view line) {
    line = trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Reads a quoted text at s (which starts with '"'), advancing s past the closing quote.
bool read_quoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    s.remove_prefix(1);
    out.clear();
    while (!s.empty()) {
        const char c = s.front();
        s.remove_prefix(1);
        if (c == '"') return true;
        if (c == '\\') {
            if (s.empty() || (s.front() != '\\' && s.front() != '"')) return false;
            out += s.front();
            s.remove_prefix(1);
        } else {
            out += c;
        }
    }
    return false;
}

// Reads comma-separated pairs of hex digits, with blanks allowed around each: "61, 0a" gives the
// bytes 0x61 0x0A and empty input gives no bytes. A trailing comma or a lone digit fails.
bool read_hex_bytes(std::string_view s, std::string& out) {
    out.clear();
    s = trim(s);
    if (s.empty()) return true;
    while (true) {
        s = trim(s);
        if (s.size() < 2) return false;
        const int hi = hex_digit(s[0]), lo = hex_digit(s[1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        s = trim(s.substr(2));
        if (s.empty()) return true;
        if (s.front() != ',') return false;
        s.remove_prefix(1);
    }
}

// Parses one logical value line ("name"=data) into name and value.
bool parse_value(std::string_view line, std::string& name, tk_reg_value& value) {
    std::string_view s = trim(line);
    if (s.empty()) return false;
    // '@' is the unnamed value, stored with an empty name.
    if (s.front() == '@') {
        name.clear();
        s.remove_prefix(1);
    } else if (!read_quoted(s, name)) {
        return false;
    }
    s = trim(s);
    if (s.empty() || s.front() != '=') return false;
    s = trim(s.substr(1));
    if (!s.empty() && s.front() == '"') {
        std::string text;
        // Only blanks may follow the closing quote.
        if (!read_quoted(s, text) || !trim(s).empty()) return false;
        value = tk_reg_value::text(text);
        return true;
    }
    if (s.substr(0, 6) == "dword:") {
        s.remove_prefix(6);
        // At most eight hex digits, so the number fits in 32 bits: "dword:ff" gives 255.
        if (s.empty() || s.size() > 8) return false;
        std::uint32_t number = 0;
        for (char c : s) {
            const int d = hex_digit(c);
            if (d < 0) return false;
            number = number * 16 + static_cast<std::uint32_t>(d);
        }
        value = tk_reg_value::dword(number);
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        value.type = tk_reg_binary;
        return read_hex_bytes(s.substr(4), value.data);
    }
    if (s.substr(0, 4) == "hex(") {
        s.remove_prefix(4);
        const size_t close = s.find("):");
        // The type is one to eight hex digits before "):", so "hex(7):61,00" gives type 7 with the
        // bytes 61 00.
        if (close == 0 || close == std::string_view::npos || close > 8) return false;
        std::uint32_t type = 0;
        for (char c : s.substr(0, close)) {
            const int d = hex_digit(c);
            if (d < 0) return false;
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = type;
        return read_hex_bytes(s.substr(close + 2), value.data);
    }
    return false;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string format_value(std::string_view name, const tk_reg_value& value) {
    std::string line = name.empty() ? std::string("@") : quote(name);
    line += '=';
    const std::string_view data = value.data;
    // Only a REG_SZ that ends in its zero and holds no other zero, CR or LF is written as quoted
    // text, because a quoted line can carry none of them. Other texts fall back to the "hex(1):"
    // form.
    const bool plain_text =
        value.type == tk_reg_sz && !data.empty() && data.back() == '\0' &&
        data.substr(0, data.size() - 1).find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
    char buffer[32];
    if (plain_text) {
        line += quote(data.substr(0, data.size() - 1));
    } else if (value.type == tk_reg_dword && data.size() == 4) {
        std::uint32_t number = 0;
        // The bytes are little-endian: 01 00 00 00 gives 1, written as "dword:00000001".
        for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        line += buffer;
    } else {
        if (value.type == tk_reg_binary) {
            line += "hex:";
        } else {
            std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
            line += buffer;
        }
        // The hex bytes stay on one physical line however many there are; no continuation
        // backslashes are written.
        for (size_t i = 0; i < data.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
            line += buffer;
        }
    }
    return line;
}

// A physical line that continues on the next one (hex data wrapped by regedit).
bool continues(std::string_view line) {
    line = trim(line);
    return !line.empty() && line.back() == '\\';
}

}  // namespace

tk_reg_value tk_reg_value::text(std::string_view text) {
    tk_reg_value v;
    v.type = tk_reg_sz;
    v.data.assign(text);
    v.data += '\0';
    return v;
}

tk_reg_value tk_reg_value::dword(std::uint32_t number) {
    tk_reg_value v;
    v.type = tk_reg_dword;
    for (int i = 0; i < 4; ++i) v.data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return v;
}

tk_reg_document::tk_reg_document() : preamble_{std::string(header_line), std::string()} {}

tk_reg_document tk_reg_document::parse(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // Splitting on '\n' alone leaves a CR at the end of each line. A final '\n' adds no empty
    // line, so render, which ends every line with '\n', gives such a text back unchanged.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }

    tk_reg_document doc;
    doc.preamble_.clear();
    // The first line alone decides crlf_, which raw then applies to every line set writes.
    doc.crlf_ = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    doc.recognised_ = false;
    // The first non-blank line decides recognition, so an empty or all-blank text is not
    // recognised.
    for (const std::string& line : lines) {
        if (trim(line).empty()) continue;
        doc.recognised_ = trim(line) == header_line;
        break;
    }
    if (!doc.recognised_) {
        // An unrecognised text is kept whole in the preamble: render returns it, and find and set
        // refuse it.
        doc.preamble_ = std::move(lines);
        return doc;
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (is_section_header(lines[i])) {
            const std::string_view inside = trim(lines[i]);
            doc.sections_.push_back({lines[i], std::string(inside.substr(1, inside.size() - 2)), {}});
            continue;
        }
        // Lines before the first header, the REGEDIT4 line included, stay in the preamble.
        if (doc.sections_.empty()) {
            doc.preamble_.push_back(lines[i]);
            continue;
        }
        entry e;
        e.lines.push_back(lines[i]);
        std::string logical(trim(lines[i]));
        // Each line ending in a backslash loses it and takes the next trimmed line, but never a
        // section header: "hex(7):61,00,\" followed by "  00" gives "hex(7):61,00,00".
        while (continues(e.lines.back()) && i + 1 < lines.size() && !is_section_header(lines[i + 1])) {
            logical.pop_back();
            logical += trim(lines[++i]);
            e.lines.push_back(lines[i]);
        }
        // Blank, comment and malformed lines become unparsed entries, which render keeps and find
        // and set skip.
        e.parsed = parse_value(logical, e.name, e.value);
        doc.sections_.back().entries.push_back(std::move(e));
    }
    return doc;
}

const tk_reg_document::section* tk_reg_document::find_section(std::string_view key_path) const {
    for (const section& s : sections_)
        if (tk_equal_nocase(s.key_path, key_path)) return &s;
    return nullptr;
}

tk_reg_document::section* tk_reg_document::find_section(std::string_view key_path) {
    // The non-const overload reuses the const search. The cast only removes the constness that the
    // call through std::as_const added.
    return const_cast<section*>(std::as_const(*this).find_section(key_path));
}

std::optional<tk_reg_value> tk_reg_document::find(std::string_view key_path, std::string_view name) const {
    if (!recognised_) return std::nullopt;
    const section* s = find_section(key_path);
    if (!s) return std::nullopt;
    for (const entry& e : s->entries)
        if (e.parsed && tk_equal_nocase(e.name, name)) return e.value;
    return std::nullopt;
}

bool tk_reg_document::set(std::string_view key_path, std::string_view name, const tk_reg_value& value) {
    // Line breaks in the name or key path, a ']' in the key path, or an unrecognised document are
    // refused before anything changes.
    if (name.find_first_of("\r\n") != std::string_view::npos ||
        key_path.find_first_of("\r\n]") != std::string_view::npos || !recognised_)
        return false;
    section* s = find_section(key_path);
    if (!s) {
        // A blank line between the previous content and the new section.
        std::vector<std::string>* last_lines = &preamble_;
        if (!sections_.empty() && !sections_.back().entries.empty())
            last_lines = &sections_.back().entries.back().lines;
        // When the last section has no entries its header is the last line, so a blank line is
        // always added. In a new document the preamble "REGEDIT4", "" already ends blank, so
        // nothing is added.
        const bool ends_blank = sections_.empty() ? !preamble_.empty() && trim(preamble_.back()).empty()
                                                  : last_lines != &preamble_ && trim(last_lines->back()).empty();
        if (!ends_blank) {
            if (sections_.empty()) preamble_.push_back(raw(""));
            else sections_.back().entries.push_back(entry{{raw("")}, false, {}, {}});
        }
        // The header uses the key path as given; raw adds the CR when the document uses CR LF.
        sections_.push_back({raw("[" + std::string(key_path) + "]"), std::string(key_path), {}});
        s = &sections_.back();
    }
    for (entry& e : s->entries) {
        if (e.parsed && tk_equal_nocase(e.name, name)) {
            // A replaced entry keeps its stored name, in its original case, and all of its
            // physical lines collapse into one.
            e.lines = {raw(format_value(e.name, value))};
            e.value = value;
            return true;
        }
    }
    entry e;
    e.lines = {raw(format_value(name, value))};
    e.parsed = true;
    e.name = name;
    e.value = value;
    // After the last non-blank entry, so that the blank line before the next section stays there.
    auto at = s->entries.end();
    while (at != s->entries.begin() && !(at - 1)->parsed && trim((at - 1)->lines.front()).empty()) --at;
    // A line before it that ends in a backslash would continue into the new one: a blank line
    // between them takes the continuation instead.
    if (at != s->entries.begin() && continues((at - 1)->lines.back()))
        at = s->entries.insert(at, entry{{raw("")}, false, {}, {}}) + 1;
    s->entries.insert(at, std::move(e));
    return true;
}

std::string tk_reg_document::raw(std::string line) const {
    // In a CR LF document "[X]" is stored as "[X]\r", and render then adds the '\n'.
    if (crlf_) line += '\r';
    return line;
}

std::string tk_reg_document::render() const {
    std::string out;
    for (const std::string& line : preamble_) out += line + '\n';
    for (const section& s : sections_) {
        out += s.header + '\n';
        for (const entry& e : s.entries)
            for (const std::string& line : e.lines) out += line + '\n';
    }
    return out;
}

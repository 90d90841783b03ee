#include "converter/table_selection.hpp"

#include "tk/tk_exception.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_trim.hpp"

namespace {

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string part = tk_trim(std::string_view(text).substr(start, comma - start));
        if (!part.empty()) parts.push_back(std::move(part));
        start = comma + 1;
    }
    return parts;
}

// A name as an entry of a list: the characters the list would split at or trim become "?".
std::string list_entry(const std::string& name) {
    std::string entry = name;
    for (char& c : entry)
        if (c == ',') c = '?';
    for (std::size_t i = 0; i < entry.size() && entry[i] == ' '; ++i) entry[i] = '?';
    for (std::size_t i = entry.size(); i > 0 && entry[i - 1] == ' '; --i) entry[i - 1] = '?';
    return entry;
}

bool is_pattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::u32string code_points(const std::string& text, bool fold) {
    const std::string folded = fold ? tk_fold_case(text) : text;
    std::u32string out;
    for (std::size_t pos = 0; pos < folded.size();) out += tk_next_code_point(folded, pos);
    return out;
}

}  // namespace

table_selection::table_selection(const citem& item, bool ignore_case)
    : tables_(split_list(item.tables)),
      exclude_(split_list(item.exclude)),
      where_(item.where),
      ignore_case_(ignore_case) {}

bool table_selection::matches(const std::string& pattern_text, const std::string& name_text, bool ignore_case) {
    const std::u32string pattern = code_points(pattern_text, ignore_case);
    const std::u32string name = code_points(name_text, ignore_case);
    // Greedy matching with one point to return to: the last "*" and where it started.
    std::size_t p = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

bool table_selection::same_name(const std::string& a, const std::string& b) const {
    return ignore_case_ ? tk_equal_nocase(a, b) : a == b;
}

bool table_selection::any_matches(const std::vector<std::string>& patterns, const std::string& name) const {
    for (const std::string& pattern : patterns)
        if (is_pattern(pattern) ? matches(pattern, name, ignore_case_) : same_name(pattern, name)) return true;
    return false;
}

table_selection::choice table_selection::choose(const std::vector<std::string>& names) const {
    auto check_named = [&](const std::string& wanted, const std::string& where) {
        for (const std::string& name : names)
            if (same_name(wanted, name)) return;
        throw tk_exception("Table " + wanted + " named in " + where + " does not exist in the database.");
    };
    for (const std::string& wanted : tables_)
        if (!is_pattern(wanted)) check_named(wanted, "tables=");
    for (const auto& [table, condition] : where_) check_named(table, "where." + table + "=");

    choice result;
    for (const std::string& name : names) {
        const bool taken = (tables_.empty() || any_matches(tables_, name)) && !any_matches(exclude_, name);
        (taken ? result.chosen : result.left_out).push_back(name);
    }
    return result;
}

bool table_selection::takes(const std::string& name) const {
    return (tables_.empty() || any_matches(tables_, name)) && !any_matches(exclude_, name);
}

std::optional<table_selection::keys> table_selection::keys_for(const std::vector<std::string>& names,
                                                               const std::vector<bool>& taken, bool ignore_case) {
    keys listed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string& list = taken[i] ? listed.tables : listed.exclude;
        if (!list.empty()) list += ',';
        list += list_entry(names[i]);
    }
    auto exact = [&](const keys& candidate) {
        citem item;
        item.tables = candidate.tables;
        item.exclude = candidate.exclude;
        const table_selection selection(item, ignore_case);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (selection.takes(names[i]) != taken[i]) return false;
        return true;
    };
    if (listed.exclude.empty()) return keys{};
    const keys by_exclude{{}, listed.exclude};
    const keys by_tables{listed.tables, {}};
    const bool tables_first = !listed.tables.empty() && listed.tables.size() < listed.exclude.size();
    for (const keys& candidate : tables_first ? std::vector{by_tables, by_exclude} : std::vector{by_exclude, by_tables})
        if (!candidate.tables.empty() || !candidate.exclude.empty())
            if (exact(candidate)) return candidate;
    return std::nullopt;
}

const std::string* table_selection::condition_for(const std::string& table) const {
    for (const auto& [name, condition] : where_)
        if (same_name(name, table)) return &condition;
    return nullptr;
}

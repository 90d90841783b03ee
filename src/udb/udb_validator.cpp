#include "udb/udb_validator.hpp"

#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "udb/udb_name_compare.hpp"

namespace {

// The first `count` characters of a name (whole UTF-8 sequences).
std::string first_chars(const std::string& name, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < name.size(); ++n) tk_next_code_point(name, pos);
    return name.substr(0, pos);
}

}  // namespace

std::size_t udb_name_length(const std::string& name) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < name.size(); ++count) tk_next_code_point(name, pos);
    return count;
}

udb_validator::udb_validator(rules r)
    : invalid_chars_(std::move(r.invalid_chars)),
      max_length_(r.max_length),
      leading_blank_allowed_(r.leading_blank_allowed),
      empty_allowed_(r.empty_allowed) {}

void udb_validator::add_reserved_words(const char* const* words) {
    for (; **words != '\0'; ++words) reserved_words_.emplace_back(*words);
}

void udb_validator::add_used_names(const std::vector<std::string>& names) {
    used_names_.insert(used_names_.end(), names.begin(), names.end());
}

bool udb_validator::is_reserved(const std::string& name) const {
    for (const auto& word : reserved_words_)
        if (udb_same_name(word, name)) return true;
    return false;
}

bool udb_validator::is_too_long(const std::string& name) const {
    if (max_length_ == 0 || name.size() <= max_length_ || udb_name_length(name) <= max_length_) return false;
    TK_LOG(2, "Name is longer than %d characters", static_cast<int>(max_length_));
    return true;
}

bool udb_validator::is_acceptable(const std::string& name) const {
    TK_LOG(1, "udb_validator::is_acceptable(%s)", name.c_str());
    if (is_reserved(name)) return false;
    if (name.find_first_of(invalid_chars_) != std::string::npos) return false;
    if (is_too_long(name)) return false;
    if (name.empty()) return empty_allowed_;
    return leading_blank_allowed_ || name.front() != ' ';
}

bool udb_validator::is_duplicated(const std::string& name) const {
    TK_LOG(1, "udb_validator::is_duplicated(%s)", name.c_str());
    for (const auto& used : used_names_) {
        TK_LOG(1, "Processing %s", used.c_str());
        if (udb_same_name(used, name)) return true;
    }
    return false;
}

std::string udb_validator::get_safe_name(const std::string& name) const {
    TK_LOG(1, "udb_validator::get_safe_name(%s)", name.c_str());
    std::string safe = name;
    for (char invalid : invalid_chars_)
        for (auto pos = safe.find(invalid); pos != std::string::npos; pos = safe.find(invalid, pos + 1))
            safe[pos] = '_';
    fit_to_rules(safe);
    return make_unique(std::move(safe));
}

void udb_validator::fit_to_rules(std::string& name) const {
    if (max_length_ != 0 && udb_name_length(name) > max_length_) name = first_chars(name, max_length_);
    if (name.empty()) {
        if (!empty_allowed_) name.push_back('_');  // not `name = "_"`: GCC 12 -O3 reports a false -Wrestrict
    } else if (!leading_blank_allowed_ && name.front() == ' ') {
        name.front() = '_';
    }
}

std::string udb_validator::make_unique(std::string name) const {
    static constexpr const char* cycle[] = {"_", "1", "_", "2", "_", "3"};
    const std::string base = name;
    const std::size_t base_length = udb_name_length(base);
    std::string suffix;
    std::size_t step = 0;
    // Near the length limit the growing cycle could run out of room (and, cut to the limit, come
    // back to a name already tried); numbered suffixes "_1", "_2"... then give distinct names.
    bool numbered = false;
    unsigned long number = 0;
    while (is_duplicated(name)) {
        TK_LOG(2, "Duplicate table name was found");
        if (!numbered && (max_length_ == 0 || suffix.size() + 1 < max_length_)) {
            suffix += cycle[step++ % 6];
        } else {
            numbered = true;
            suffix.assign(1, '_');  // appended rather than `"_" + ...`, for the same false -Wrestrict
            suffix += std::to_string(++number);
        }
        if (max_length_ == 0 || base_length + suffix.size() <= max_length_) name = base + suffix;
        else name = first_chars(base, max_length_ - suffix.size()) + suffix;
    }
    return name;
}

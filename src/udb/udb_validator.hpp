// udb_validator: the base of the name validators. One validator serves one naming scope (the
// tables of a destination database, the columns of a table, the indexes of a table) and answers
// whether a name is acceptable unchanged, whether it is already used, and which safe name
// replaces it. Validators never change letter case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "udb/udb_names_map.hpp"

// Both engines refuse names of more than 64 characters; generated names stay within it.
inline constexpr std::size_t udb_max_name_length = 64;

class udb_validator {
public:
    virtual ~udb_validator() = default;

    // Not a reserved word (case ignored), no invalid character, not too long, and neither empty
    // nor beginning with a blank where the destination refuses that.
    virtual bool is_acceptable(const std::string& name) const;
    // Equal (case ignored) to one of the used names.
    virtual bool is_duplicated(const std::string& name) const;
    // Invalid characters replaced by underscores, then suffixes "_", "1", "_", "2", "_", "3",
    // "_", "1"... appended one by one while the name is duplicated.
    virtual std::string get_safe_name(const std::string& name) const;

    // The callers grow the lists while they settle the names of the scope (udb_naming).
    void add_reserved_word(const std::string& word) { reserved_words_.push_back(word); }
    void add_used_name(const std::string& name) { used_names_.push_back(name); }
    t_names_map& names() { return names_; }
    const t_names_map& names() const { return names_; }

    const std::string& invalid_chars() const { return invalid_chars_; }
    const std::vector<std::string>& reserved_words() const { return reserved_words_; }
    const std::vector<std::string>& used_names() const { return used_names_; }

protected:
    struct rules {
        std::string invalid_chars;                     // single bytes a name may not contain
        std::size_t max_length = udb_max_name_length;  // in characters; 0 for no limit
        bool leading_blank_allowed = true;
        bool empty_allowed = true;
    };
    explicit udb_validator(rules r);

    void add_reserved_words(const char* const* words);  // a list ended by an empty text
    void add_used_names(const std::vector<std::string>& names);

    bool is_reserved(const std::string& name) const;
    bool is_too_long(const std::string& name) const;
    // Cuts the name to the length limit; where refused, a leading blank becomes an underscore
    // and the empty name becomes "_".
    void fit_to_rules(std::string& name) const;
    // The suffix cycle: the name made unique among the used names.
    std::string make_unique(std::string name) const;

private:
    t_names_map names_;
    std::string invalid_chars_;
    std::vector<std::string> reserved_words_;
    std::vector<std::string> used_names_;
    std::size_t max_length_;
    bool leading_blank_allowed_;
    bool empty_allowed_;
};

// The number of characters (UTF-8 code points) of a name.
std::size_t udb_name_length(const std::string& name);

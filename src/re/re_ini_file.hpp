// A strict reader of INI-form text: named "[section]" headers each followed by key=value lines,
// with "#" comment lines and empty lines skipped. A line that fits no class makes the whole file
// invalid, and so does a line longer than 254 characters or a read error; the caller then
// rejects the file. Sections are kept by name in byte order, keys likewise; the first value of
// a repeated key wins, a repeated section name is invalid.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_trim.hpp"

class re_ini_section {
public:
    // Parses the lines, header first (tk_re_ini_f line 54 when there are none).
    explicit re_ini_section(const std::vector<std::string>& lines);

    bool valid() const { return valid_; }
    const std::string& name() const { return name_; }
    // The value of the key, or null.
    const std::string* find(const std::string& key) const;
    const std::map<std::string, std::string>& pairs() const { return pairs_; }
    // The same lines split at their first "=" instead of their last, for values that may hold
    // one (a condition such as a >= 1); the first value of a key wins here too.
    const std::map<std::string, std::string>& pairs_split_at_first() const { return first_split_; }

private:
    bool parse(const std::vector<std::string>& lines);
    bool get_val_pair(const std::string& line);

    std::string name_;
    std::map<std::string, std::string> pairs_;
    std::map<std::string, std::string> first_split_;
    bool valid_ = false;
};

class re_ini_file {
public:
    // Longest line accepted, line end excluded (a trailing CR is part of the line end).
    static constexpr std::size_t max_line_length = 254;

    explicit re_ini_file(std::istream& in);
    ~re_ini_file();
    re_ini_file(const re_ini_file&) = delete;
    re_ini_file& operator=(const re_ini_file&) = delete;

    bool valid() const { return valid_; }
    const std::map<std::string, std::unique_ptr<re_ini_section>>& sections() const { return sections_; }
    std::size_t count() const { return sections_.size(); }
    // The section of that name, or null.
    const re_ini_section* find(const std::string& name) const;

    // A non-empty line (after trimming blanks) that begins with "#". Null: re_ini_f line 130.
    static bool is_comment_line(const char* line);
    static bool is_comment_line(const std::string& line);
    // The whole line matches \s*\[.*\]\s*. Null: re_ini_f line 145.
    static bool is_section_header(const char* line);
    static bool is_section_header(const std::string& line);

private:
    bool parse(std::istream& in);
    bool add_new_section(const std::vector<std::string>& lines);

    std::map<std::string, std::unique_ptr<re_ini_section>> sections_;
    bool valid_ = false;
};

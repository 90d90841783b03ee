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
    // Parses the lines, header first (tk_re_ini_f line 54 when there are none). numbers: each
    // line's number in its file, for messages (none: counted from 1).
    explicit re_ini_section(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers = {});

    bool valid() const { return valid_; }
    const std::string& name() const { return name_; }
    // The value of the key, or null.
    const std::string* find(const std::string& key) const;
    const std::map<std::string, std::string>& pairs() const { return pairs_; }
    // The file's line number of the header, of a key's line (the header's when not there), and
    // of the line that made the section invalid.
    std::size_t header_line() const { return number_of(0); }
    std::size_t line_of(const std::string& key) const;
    std::size_t bad_line() const { return bad_line_; }
    // The same lines split at their first "=" instead of their last, for values that may hold
    // one (a condition such as a >= 1); the first value of a key wins here too.
    const std::map<std::string, std::string>& pairs_split_at_first() const { return first_split_; }

private:
    std::size_t number_of(std::size_t index) const { return index < numbers_.size() ? numbers_[index] : index + 1; }

    bool parse(const std::vector<std::string>& lines);
    bool get_val_pair(const std::string& line);

    std::string name_;
    std::map<std::string, std::string> pairs_;
    std::map<std::string, std::size_t> key_lines_;
    std::vector<std::size_t> numbers_;
    std::size_t bad_line_ = 0;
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
    // Why the text is invalid, naming the line ("Line 4 is not a key=value line."); never the
    // line's own text, which may hold a password. Empty while valid.
    const std::string& problem() const { return problem_; }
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
    bool add_new_section(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers);

    std::map<std::string, std::unique_ptr<re_ini_section>> sections_;
    std::string problem_;
    bool valid_ = false;
};

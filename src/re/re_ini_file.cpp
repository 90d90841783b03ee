/*
 * Reads INI text from a stream into named sections of key=value pairs, stopping at the first
 * problem. read_line hands parse one line at a time; parse skips empty and comment lines and
 * collects each header with the lines after it, together with their line numbers, then passes the
 * group to add_new_section. There each group becomes a re_ini_section, whose own parse reads the
 * header's name and every pair; an invalid section or a repeated name ends reading with problem_
 * set.
 */
#include "re/re_ini_file.hpp"

#include <boost/regex.hpp>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

namespace {

const boost::regex& header_pattern() {
    static const boost::regex pattern("\\s*\\[.*\\]\\s*");
    return pattern;
}
const boost::regex& name_pattern() {
    static const boost::regex pattern("\\s*\\[(.*)\\]\\s*");
    return pattern;
}
const boost::regex& pair_pattern() {
    // The first group is greedy, so a line splits at its last '=': "cond = a >= 1" gives key "cond
    // = a >" and value "1"; get_val_pair therefore also keeps a split at the first '='.
    static const boost::regex pattern("\\s*(.*)=(.*)\\s*");
    return pattern;
}

enum class line_read { line, end, too_long, failed };

// One line up to a line feed, without it and without a CR before it.
line_read read_line(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    try {
        while (true) {
            const int c = in.get();
            if (c == std::char_traits<char>::eof()) {
                // get returns eof on errors too; only a stream at its real end without the bad bit
                // has ended.
                if (in.bad() || !in.eof()) return line_read::failed;
                // A last line without a line feed is still a line; only a read that gets nothing
                // at all is the end.
                if (!any) return line_read::end;
                break;
            }
            // Set before the line-feed test so that an empty line is a line, not the end.
            any = true;
            if (c == '\n') break;
            line += static_cast<char>(c);
            // One character of slack for a CR that belongs to the line end.
            if (line.size() > re_ini_file::max_line_length + 1) return line_read::too_long;
        }
    } catch (const std::exception&) {
        return line_read::failed;  // a stream that throws on errors
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Example: 254 characters and a CR make 255, within the in-loop limit, and the 254 left after
    // dropping the CR are accepted; 255 characters without a CR pass the loop but fail here.
    return line.size() > re_ini_file::max_line_length ? line_read::too_long : line_read::line;
}

}  // namespace

re_ini_section::re_ini_section(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers)
    : numbers_(numbers) {
    TK_LOG(1, "re_ini_section::ctor");
    // numbers_ is set in the initializer list because parse reads line numbers through number_of.
    valid_ = parse(lines);
}

std::size_t re_ini_section::line_of(const std::string& key) const {
    const auto it = key_lines_.find(key);
    return it == key_lines_.end() ? header_line() : it->second;
}

bool re_ini_section::parse(const std::vector<std::string>& lines) {
    TK_LOG(1, "re_ini_section::parse");
    TK_ASSERT(!lines.empty(), re_ini_f_54);
    boost::smatch m;
    // Set before each step so that a failed match leaves the number of the line that failed.
    bad_line_ = number_of(0);
    if (!boost::regex_match(lines.front(), m, name_pattern())) return false;
    name_ = tk_trim(m.str(1));
    TK_LOG(2, "re_ini_section::parse - got section: %s", name_.c_str());
    for (size_t i = 1; i < lines.size(); ++i) {
        bad_line_ = number_of(i);  // the line being read, for get_val_pair's note of it
        if (!get_val_pair(lines[i])) return false;
    }
    bad_line_ = 0;
    return true;
}

bool re_ini_section::get_val_pair(const std::string& line) {
    TK_LOG(1, "re_ini_section::get_val_pair (%s)", line.c_str());
    boost::smatch m;
    if (!boost::regex_match(line, m, pair_pattern())) return false;
    std::string key = tk_trim(m.str(1));
    std::string value = tk_trim(m.str(2));
    TK_LOG(2, "re_ini_section::get_val_pair - got: (%s, %s)", key.c_str(), value.c_str());
    // bad_line_ holds the current line's number here; emplace keeps the first entry, so key_lines_
    // agrees with pairs_ for a repeated key.
    key_lines_.emplace(key, bad_line_);
    pairs_.emplace(std::move(key), std::move(value));  // the first value of a key wins
    // The pattern matched, so the line holds an '=' and find never gives npos.
    const std::size_t first = line.find('=');
    first_split_.emplace(tk_trim(line.substr(0, first)), tk_trim(line.substr(first + 1)));
    return true;
}

const std::string* re_ini_section::find(const std::string& key) const {
    const auto it = pairs_.find(key);
    return it == pairs_.end() ? nullptr : &it->second;
}

re_ini_file::re_ini_file(std::istream& in) {
    TK_LOG(1, "re_ini_file::ctor");
    valid_ = parse(in);
}

re_ini_file::~re_ini_file() { TK_LOG(1, "re_ini_file::dtor"); }

const re_ini_section* re_ini_file::find(const std::string& name) const {
    const auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : it->second.get();
}

bool re_ini_file::is_comment_line(const char* line) {
    TK_ASSERT(line != nullptr, re_ini_f_130);
    return is_comment_line(std::string(line));
}

bool re_ini_file::is_comment_line(const std::string& line) {
    TK_LOG(1, "re_ini_file::is_comment_line line=(%s)", line.c_str());
    const std::string trimmed = tk_trim(line);
    // Blanks may come before '#'; a line of blanks alone is not a comment.
    return !trimmed.empty() && trimmed.front() == '#';
}

bool re_ini_file::is_section_header(const char* line) {
    TK_ASSERT(line != nullptr, re_ini_f_145);
    return is_section_header(std::string(line));
}

bool re_ini_file::is_section_header(const std::string& line) {
    TK_LOG(1, "re_ini_file::is_section_header line=(%s)", line.c_str());
    return boost::regex_match(line, header_pattern());
}

bool re_ini_file::parse(std::istream& in) {
    TK_LOG(1, "re_ini_file::parse");
    std::vector<std::string> pending;
    std::vector<std::size_t> numbers;
    std::string line;
    // Counts every line read, skipped ones included, so messages name the file's own line numbers.
    std::size_t number = 0;
    if (!in) {  // a stream that failed before the first line (a file that did not open)
        problem_ = "The file cannot be read.";
        return false;
    }
    while (true) {
        ++number;
        switch (read_line(in, line)) {
        case line_read::line: break;
        // The last group is added at the end of the text; text with no sections at all is valid
        // and has none.
        case line_read::end: return pending.empty() || add_new_section(pending, numbers);
        case line_read::too_long:
            TK_LOG(1, "re_ini_file::parse - a line is longer than %zu characters", max_line_length);
            problem_ = "Line " + std::to_string(number) + " is longer than " + std::to_string(max_line_length) +
                       " characters.";
            return false;
        case line_read::failed: problem_ = "The file cannot be read."; return false;
        }
        // A line of blanks only is not empty, so it is not skipped: before any header it is
        // reported as coming first, and inside a section it fails as not key=value.
        if (line.empty() || is_comment_line(line)) continue;
        const bool header = is_section_header(line);
        if (pending.empty() && !header) {
            problem_ = "Line " + std::to_string(number) + " comes before the first [section].";
            return false;
        }
        // A header closes the group before it; the header itself then becomes the first line of
        // the next group.
        if (header && !pending.empty()) {
            if (!add_new_section(pending, numbers)) return false;
            pending.clear();
            numbers.clear();
        }
        pending.push_back(line);
        numbers.push_back(number);
    }
}

bool re_ini_file::add_new_section(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers) {
    TK_LOG(1, "re_ini_file::add_new_section");
    auto section = std::make_unique<re_ini_section>(lines, numbers);
    if (!section->valid()) {
        TK_LOG(1, "Section '%s' is invalid", section->name().c_str());
        problem_ = "Line " + std::to_string(section->bad_line()) + " is not a key=value line.";
        return false;
    }
    if (sections_.count(section->name())) {
        TK_LOG(1, "Section '%s' is already exist", section->name().c_str());
        // A repeated name makes the whole file invalid, and the message names the later header's
        // line.
        problem_ = "Line " + std::to_string(section->header_line()) + " repeats the section [" + section->name() + "].";
        return false;
    }
    std::string name = section->name();
    sections_.emplace(std::move(name), std::move(section));
    return true;
}

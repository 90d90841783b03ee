// Command-line iterator: walks the program's arguments and classifies each against an option
// table of (id, prefix) entries. The first entry whose prefix begins the argument wins; the
// table ends with an entry of empty prefix, which matches anything and marks the argument
// unrecognised (id -1, the whole argument collected, at most 20 of them).
#pragma once

#include <string>
#include <vector>

struct tk_cmdli_option {
    int id;
    const char* prefix;  // "" ends the table
};

class tk_cmdli {
public:
    static constexpr std::size_t max_unrecognised = 20;

    // argv[0] is the program name; the cursor starts on argv[1].
    tk_cmdli(int argc, const char* const* argv, const tk_cmdli_option* table);

    bool has_more() const { return remaining_ > 0; }
    // Moves to the next argument (tk_cmdli line 60 when there is none).
    void next();
    // Id of the entry the current argument matched, -1 when unrecognised (tk_cmdli.hpp 133).
    int id() const;
    // The current argument after the matched prefix (tk_cmdli.hpp 147).
    const std::string& value() const;

    std::size_t unrecognised_count() const { return unrecognised_.size(); }
    const std::vector<std::string>& unrecognised() const { return unrecognised_; }

private:
    void classify();

    const char* const* cursor_;
    int remaining_;
    const tk_cmdli_option* table_;
    int id_ = -1;
    std::string value_;
    std::vector<std::string> unrecognised_;
};

// Turns server and engine error texts into advice: the first table entry whose pattern
// matches the whole message either replaces it (mode 0) or is appended after a line feed
// (mode 2); a message no entry matches comes back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int re_msg_replace = 0;
inline constexpr int re_msg_append = 2;

struct re_msg_entry {
    int mode;
    const char* pattern;  // Boost.Regex, Perl syntax, matched against the whole message
    const char* advice;
};

// Used by the conversion run for every error raised while a database is converted.
extern const re_msg_entry re_conversion_messages[3];
// Used by the wizard's connection page when connecting fails.
extern const re_msg_entry re_connection_messages[4];

class re_msg_converter {
public:
    // A count above zero with no table is the re_msgco line 27 assertion.
    re_msg_converter(std::size_t count, const re_msg_entry* table);
    template <std::size_t N>
    explicit re_msg_converter(const re_msg_entry (&table)[N]) : re_msg_converter(N, table) {}

    // Null is the re_msgco line 37 assertion.
    std::string convert(const char* message) const;
    std::string convert(const std::string& message) const;

private:
    std::vector<re_msg_entry> entries_;
};

// A registry file in REGEDIT4 form, held line by line so that writing it back changes only
// the values that were set:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Quenlor\Varnook PRO]
//   "logfile path"="/home/ann/run.log"       REG_SZ, C-style escapes \\ and \"
//   "silent"=dword:00000001                  REG_DWORD, eight hexadecimal digits
//   "paths"=hex(7):61,00,00,\                other types as bytes, hex(N) with N the type
//     00                                     (a trailing backslash continues the line)
//
// Key paths and value names compare without regard to case ("@" is the unnamed value). Lines
// that cannot be parsed are kept verbatim and never looked at; a text whose first non-empty
// line is not "REGEDIT4" is not recognised and yields no values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t tk_reg_sz = 1;
inline constexpr std::uint32_t tk_reg_expand_sz = 2;
inline constexpr std::uint32_t tk_reg_binary = 3;
inline constexpr std::uint32_t tk_reg_dword = 4;
inline constexpr std::uint32_t tk_reg_multi_sz = 7;

// A value as the registry keeps it: its type and its bytes (texts include the terminating zero,
// a REG_DWORD is four little-endian bytes).
struct tk_reg_value {
    std::uint32_t type = 0;
    std::string data;

    static tk_reg_value text(std::string_view text);
    static tk_reg_value dword(std::uint32_t number);
    bool operator==(const tk_reg_value&) const = default;
};

class tk_reg_document {
public:
    // A new, empty recognised document.
    tk_reg_document();
    static tk_reg_document parse(std::string_view text);

    bool recognised() const { return recognised_; }
    // The first value of that name in the first section of that key path.
    std::optional<tk_reg_value> find(std::string_view key_path, std::string_view name) const;
    // Replaces the value (or adds it, and the section when missing). Names holding a line
    // break cannot be written and are refused.
    bool set(std::string_view key_path, std::string_view name, const tk_reg_value& value);
    std::string render() const;

private:
    struct entry {
        std::vector<std::string> lines;  // as read, continuation lines included
        bool parsed = false;
        std::string name;
        tk_reg_value value;
    };
    struct section {
        std::string header;  // the line as read
        std::string key_path;
        std::vector<entry> entries;
    };

    section* find_section(std::string_view key_path);
    const section* find_section(std::string_view key_path) const;

    // A line as this document writes it: with a CR when the file uses CR LF line ends.
    std::string raw(std::string line) const;

    bool recognised_ = true;
    bool crlf_ = false;
    std::vector<std::string> preamble_;
    std::vector<section> sections_;
};

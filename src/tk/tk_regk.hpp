// A key of the per-user registry. HKEY_CURRENT_USER lives in a REGEDIT4-form file,
// tk_registry_file_path(); values keep their types, so a text where a number is expected reads
// as missing. Each write rewrites the file atomically (temporary file, fsync, rename) under a
// lock, keeping every key, value and line it does not touch. A file that cannot be read or
// parsed reads as missing values; one that is not a registry file at all is kept aside (with a
// ".unreadable-N" suffix) before the first write replaces it.
#pragma once

#include <cstdint>
#include <string>

#include "tk/tk_reg_document.hpp"

enum tk_hkey : int {
    tk_hkey_none = 0,
    tk_hkey_current_user = 1,
};

inline constexpr unsigned tk_key_read = 1;
inline constexpr unsigned tk_key_write = 2;
inline constexpr unsigned tk_key_all_access = tk_key_read | tk_key_write;

// ${XDG_CONFIG_HOME:-$HOME/.config}/quenlor/registry.reg; empty when no home directory is known.
std::string tk_registry_file_path();

class tk_regk {
public:
    // Load and store directions of the exchange operations.
    static constexpr int load = 0;
    static constexpr int store = 1;

    explicit tk_regk(std::string subkey);
    ~tk_regk() = default;
    tk_regk(const tk_regk&) = delete;
    tk_regk& operator=(const tk_regk&) = delete;

    // Opens (creating on first write) the subkey under the root; 0 or an errno value. On success
    // a key held before is closed. tk_hkey_none is the tk_regk line 64 assertion.
    int create(tk_hkey root, unsigned options = 0, unsigned access = tk_key_all_access);
    void close();
    bool is_open() const { return open_; }
    const std::string& subkey() const { return subkey_; }

    // Load: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ of size > 0, taken up to its first zero; false
    // (text unchanged) when missing, empty, of another type, or no key is open.
    // Store: writes REG_SZ; false when the write failed.
    bool exchange_text(const std::string& name, std::string& text, int direction);
    // The same for REG_DWORD values of exactly four bytes.
    bool exchange_dword(const std::string& name, std::uint32_t& number, int direction);
    // Through exchange_dword: stores 0 or 1, loads non-zero as true.
    bool exchange_bool(const std::string& name, bool& flag, int direction);

    // Write side. Assertions: tk_regk 123 number with no key open; 130 null text; 131 text with
    // no key open.
    bool write_dword(const std::string& name, std::uint32_t number);
    bool write_text(const std::string& name, const char* text);

    // The value as stored, for callers that need the type; nothing when missing or unreadable.
    std::optional<tk_reg_value> read_value(const std::string& name) const;

private:
    bool write_value(const std::string& name, const tk_reg_value& value);
    std::string key_path() const;

    std::string subkey_;
    bool open_ = false;
    std::string file_;
    unsigned access_ = 0;
};

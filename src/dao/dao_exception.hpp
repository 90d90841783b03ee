// dao_exception: a failed call of the Jet object model, carrying the engine's description of
// the failure (the message) and its error number (see dao_last_error.hpp for where they are
// read).
#pragma once

#include <cstdint>
#include <string>

#include "tk/tk_exception.hpp"

class dao_exception : public tk_exception {
public:
    dao_exception(std::string description, std::int32_t number);
    std::int32_t error_number() const noexcept { return number_; }
    // The column whose value failed, when the failure belongs to one (empty otherwise).
    const std::string& column() const noexcept { return column_; }
    void set_column(std::string name) { column_ = std::move(name); }
    // The file itself failed: a full disk, the 2 GB limit, a failed write.
    bool is_file_failure() const noexcept;
    // The file can take nothing more: a file failure, or the database already closed by one.
    bool ends_file() const noexcept;

private:
    std::int32_t number_ = 0;
    std::string column_;
};

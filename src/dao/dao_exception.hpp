// dao_exception: a failed call of the Jet object model, carrying the engine's description of
// the failure (the message) and its error number, read from the engine's Errors collection
// when the exception is made. When that reading fails, tk_exception "Unknown exception" is
// raised in its place.
#pragma once

#include <cstdint>
#include <string>

#include "tk/tk_exception.hpp"

class dao_exception : public tk_exception {
public:
    // Reads the current error; call right after the failed call, before any other.
    dao_exception();
    std::int32_t error_number() const noexcept { return number_; }
    // The column whose value failed, when the failure belongs to one (empty otherwise).
    const std::string& column() const noexcept { return column_; }
    void set_column(std::string name) { column_ = std::move(name); }

private:
    std::int32_t number_ = 0;
    std::string column_;
};

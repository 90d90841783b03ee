// dao_exception: a failed call of the Jet object model, carrying the engine's description of
// the failure (the message) and its error number, read from the engine's Errors collection
// when the exception is made. When that reading fails, tk_exception "Unknown exception" is
// raised in its place.
#pragma once

#include <cstdint>

#include "tk/tk_exception.hpp"

class dao_exception : public tk_exception {
public:
    // Reads the current error; call right after the failed call, before any other.
    dao_exception();
    std::int32_t error_number() const noexcept { return number_; }

private:
    std::int32_t number_ = 0;
};

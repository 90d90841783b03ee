// The exceptions of the value layer.
#pragma once

#include "tk/tk_exception.hpp"

// A value type the variant helpers do not support.
class ole_type_exception : public tk_exception {
public:
    ole_type_exception() : tk_exception("The operating type is not supported yet") {}
};

// Kept for callers that handle it; no operation of the value layer raises it.
class ole_cast_exception : public tk_exception {
public:
    ole_cast_exception() : tk_exception("Error while VARIANTARG type casting") {}
};

// The operating system's text for an error code.
#pragma once

#include <string>

// The text of the calling thread's errno (strerror); empty when errno is 0.
std::string tk_get_last_error_text();
// The text of one error number; empty for 0.
std::string tk_get_error_text(int error_number);

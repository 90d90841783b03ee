// The failure of the last object-model call, read from the Errors collection of the engine
// that made it. The Access destination's engine names itself here when it is loaded, so that
// a failed call anywhere in the destination becomes dao_exception without reaching for the
// engine object.
#pragma once

#include "jet/model/model_interfaces.hpp"

// The engine whose errors are read (null: none loaded).
void dao_set_error_source(jet::model::DBEngine* engine);

// Throws the last error as dao_exception; tk_exception "Unknown exception" when there is no
// engine or it has no error to read.
[[noreturn]] void dao_throw_last_error();

// The base of the conversion driver as a worker-thread functor: the wizard runs the driver on a
// tk_thread, the agent calls its run on the main thread. Only run is used by both programs.
#pragma once

#include "tk/tk_log.hpp"
#include "tk/tk_thread.hpp"

class tk_converter : public tk_thread_functor {
public:
    tk_converter() { TK_LOG(2, "tk_converter::ctor"); }
    // A conversion is never "done" by polling: run returns when the list has been converted, or
    // early when a stop was requested (checked between rows and between tables).
    bool is_done() override { return false; }
};

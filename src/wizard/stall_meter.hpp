// How long the GUI thread was kept from its events: a timer asks for a tick every 10 ms and
// records by how much each tick came late. With the environment variable VKPWIZARD_STALL_METER
// set to 1 the longest delay is written to the standard output when the meter goes away (at
// the program's end); the benchmark of the wizard reads it. Without the variable it does nothing.
#pragma once

#include <chrono>
#include <memory>

class QTimer;

class stall_meter {
public:
    stall_meter();
    ~stall_meter();
    stall_meter(const stall_meter&) = delete;
    stall_meter& operator=(const stall_meter&) = delete;

private:
    using clock = std::chrono::steady_clock;
    void tick();

    std::unique_ptr<QTimer> timer_;
    clock::time_point last_;
    clock::duration longest_{};
    bool ticked_ = false;
};

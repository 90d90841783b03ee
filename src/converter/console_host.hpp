// The conversion run's host for a console program: lines go to the standard output (flushed
// at once, so a watching process sees each line as it happens), an existing destination is
// replaced without asking, no box, no timer, no profile is offered for storing.
#pragma once

#include <cstdio>

#include "converter/converter_host.hpp"

class console_host : public converter_host {
public:
    explicit console_host(std::FILE* out = stdout) : out_(out) {}

    bool has_windows() const override { return false; }
    void print_line(std::string_view line) override;
    void error_box(const std::string&) override {}
    bool ask_yes_no(const std::string&) override { return true; }
    void start_refresh_timer(unsigned) override {}
    std::optional<std::string> choose_profile_to_store(const std::string&) override { return std::nullopt; }

private:
    std::FILE* out_;
};

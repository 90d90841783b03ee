// What the conversion driver asks of the program, answered by the wizard: boxes shown by the
// GUI thread (also when the worker asks), the progress timer of the shell, and the save dialog
// for a session profile.
#pragma once

#include "converter/converter_host.hpp"

class wizard_host : public converter_host {
public:
    static constexpr const char* store_question = "Would you like to store changes into profile?";

    bool has_windows() const override { return true; }
    // The wizard shows its progress in the window; lines go to the trace log only.
    void print_line(std::string_view /*line*/) override {}
    void error_box(const std::string& text) override;
    // No is the default answer, except for the question whether to store the profile.
    bool ask_yes_no(const std::string& question) override;
    void start_refresh_timer(unsigned period_ms) override;
    std::optional<std::string> choose_profile_to_store(const std::string& initial_path) override;
    // Only the test hook's drill acts here: a broken contract on the worker, once the table it
    // names has begun.
    void table_started(std::string_view name, std::uint32_t total) override;
};

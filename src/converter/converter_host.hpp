// What the conversion run needs from the program around it. The wizard answers with windows:
// error and question boxes shown on behalf of the converting thread, the progress refresh timer,
// the save dialog for a profile. A console program answers without one: it prints its lines,
// replaces existing files without asking and never offers to store a profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class converter_host {
public:
    virtual ~converter_host() = default;

    // True for the wizard: failures are shown in boxes (which log their text once closed); false
    // for a console program: failures are printed and logged.
    virtual bool has_windows() const = 0;
    // A line for the standard output of a console program (progress and error lines).
    virtual void print_line(std::string_view line) = 0;
    // An error box with the text.
    virtual void error_box(const std::string& text) = 0;
    // A question answered yes (true) or no.
    virtual bool ask_yes_no(const std::string& question) = 0;
    // Starts the timer that refreshes the progress display.
    virtual void start_refresh_timer(unsigned period_ms) = 0;
    // The save dialog for a session profile; nothing when the user cancels.
    virtual std::optional<std::string> choose_profile_to_store(const std::string& initial_path) = 0;

    // A table's rows start to be copied, advance (reported every few hundred rows) and end.
    // Called only when the user has not asked for silence.
    virtual void table_started(std::string_view /*name*/, std::uint32_t /*total*/) {}
    virtual void table_progress(std::uint32_t /*done*/) {}
    virtual void table_finished() {}
};

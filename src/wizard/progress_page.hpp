// The conversion in progress (dialog 106). Activating the page starts the conversion on a
// worker thread; the shell's progress timer then ticks here every 200 ms, and each tick reads
// the driver's counters into the two bars and their texts, and moves on to the finish page once
// the whole run is done. The worker is stopped and waited for when the page goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "converter/progress_record.hpp"
#include "tk/tk_thread.hpp"
#include "wizard/progress_rate.hpp"
#include "gui/wizard_page.hpp"

class QLabel;
class QProgressBar;
class mordel_convertor;

// What one tick of the timer reads from the conversion.
struct progress_snapshot {
    unsigned database_percent = 0;
    unsigned total_percent = 0;
    std::string table;
    std::string database;
    std::uint32_t records_done = 0;
    std::uint32_t records_total = 0;
    progress_phase phase = progress_phase::idle;
    std::string file;  // the current database's destination
};

// What the page says while no rows move (a table being read, the file and its indexes written);
// empty while rows are copied or nothing is going on.
std::string phase_text(const progress_snapshot& now);

// The driver's progress record and counters as they stand.
progress_snapshot read_progress(const mordel_convertor& driver);

// The worker: runs the driver's conversion once.
class conversion_thread : public tk_thread {
public:
    explicit conversion_thread(mordel_convertor& driver) : driver_(driver) {}
    ~conversion_thread() override;

    // Asks the conversion to stop between two rows; does not wait.
    void request_stop();

protected:
    tk_thread_functor* create_functor() override;

private:
    mordel_convertor& driver_;
};

class progress_page : public wizard_page {
public:
    static constexpr int dialog_id = 106;
    static constexpr int finish_dialog_id = 107;

    explicit progress_page(mordel_convertor& driver);
    ~progress_page() override;

    bool page_init() override;
    void on_timer(int id) override;
    void on_help() override;
    // During the conversion: asks as every page does; when the user confirms, stops the
    // conversion, waits for it (the window stays responsive) and says where the partial file
    // of the database being converted is kept, before the wizard closes.
    bool on_cancel() override;

    // Whether a worker was started and has not ended yet.
    bool converting();
    // Asks a running conversion to stop (the wizard is closing); the page's end waits for it.
    void stop_conversion();

    // Where the ticks read the progress; the driver unless replaced (tests replay the
    // moments of a run that cannot be stopped at on a real one).
    void set_progress_source(std::function<progress_snapshot()> source) { source_ = std::move(source); }

private:
    mordel_convertor& driver_;
    QLabel* table_text_;
    QProgressBar* database_bar_;
    QLabel* database_text_;
    QProgressBar* total_bar_;
    QLabel* rate_text_;
    QLabel* phase_text_;
    progress_rate rate_;
    std::function<progress_snapshot()> source_;
    conversion_thread worker_;
    bool started_ = false;
};

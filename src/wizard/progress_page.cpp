#include "wizard/progress_page.hpp"

#include <cstdlib>
#include <exception>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "gui/gui_background.hpp"
#include "gui/gui_text.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/message_boxes.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "gui/dlg_error_ex.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

// Texts of the page are held to this many bytes (a database name from a hand-edited profile
// may be longer), cut at a character boundary.
constexpr std::size_t display_text_limit = 255;

QString display_text(const char* pattern, const std::string& name) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, name);
    if (text.size() > display_text_limit) {
        std::size_t cut = display_text_limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return gui_qt(text);
}

QProgressBar* named_bar(QWidget* parent, int id) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(control_name(id));
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// The driver's run on the worker thread. A broken contract there ends the process after its
// report has been shown, as the wizard cannot go on from an unknown state.
class conversion_functor : public tk_thread_functor {
public:
    explicit conversion_functor(mordel_convertor& driver) : driver_(driver) {}

    void run() override {
        try {
            driver_.run();
        } catch (const tk_mail_assertion& e) {
            std::string report = e.what();
            show_error_ex(report);
            std::_Exit(-1);
        } catch (const std::exception& e) {
            // A failure outside any database (memory, the run-time library): reported like the
            // run's own failures, and the run ends.
            std::string message = e.what();
            if (!driver_.silent()) error_box(message);
            driver_.add_error(std::string(), message);
        }
        if (wizard_shell* shell = wizard_shell::instance_if_any()) shell->tick_soon();
    }

private:
    mordel_convertor& driver_;
};

}  // namespace

progress_snapshot read_progress(const mordel_convertor& driver) {
    const progress_record& progress = driver.progress();
    progress_snapshot snapshot;
    snapshot.database_percent = driver.get_database_progress();
    snapshot.total_percent = driver.get_total_progress();
    snapshot.table = progress.cur_table.get();
    snapshot.database = progress.cur_database.get();
    snapshot.records_done = progress.records_done.get();
    snapshot.records_total = progress.records_total.get();
    snapshot.phase = progress.get_phase();
    snapshot.file = progress.cur_file.get();
    return snapshot;
}

std::string phase_text(const progress_snapshot& now) {
    switch (now.phase) {
    case progress_phase::reading_table: return "Reading table '" + now.table + "' from the server...";
    case progress_phase::adding_relationships: return "Adding the relationships between the tables...";
    case progress_phase::writing_file: return "Building the indexes and writing the file " + now.file + "...";
    case progress_phase::idle:
    case progress_phase::copying_rows: break;
    }
    return std::string();
}

conversion_thread::~conversion_thread() {
    // The driver looks at its own stop flag; the base class's end raises only the wrapper's.
    request_stop();
}

void conversion_thread::request_stop() { driver_.request_stop(); }

tk_thread_functor* conversion_thread::create_functor() {
    owns_functor_ = true;
    return new conversion_functor(driver_);
}

progress_page::progress_page(mordel_convertor& driver)
    : wizard_page({dialog_id, "Step 4 of 4", "Database conversion is in progress", false, true, wizb_back | wizb_next}),
      driver_(driver),
      source_([&driver] { return read_progress(driver); }),
      worker_(driver) {
    auto* layout = new QVBoxLayout(this);
    add_lines(layout, this,
              {"Database conversion is in progress. Please wait until wizard completes converting",
               "your MySQL databases into MS Access format."});
    layout->addSpacing(12);
    table_text_ = add_label(layout, this, "", 1308);
    database_bar_ = named_bar(this, 1321);
    layout->addWidget(database_bar_);
    layout->addSpacing(8);
    database_text_ = add_label(layout, this, "", 1309);
    total_bar_ = named_bar(this, 1322);
    layout->addWidget(total_bar_);
    layout->addSpacing(8);
    rate_text_ = add_label(layout, this, "");
    rate_text_->setObjectName(QStringLiteral("rate"));
    phase_text_ = add_label(layout, this, "");
    phase_text_->setObjectName(QStringLiteral("phase"));
    phase_text_->setTextFormat(Qt::PlainText);
    phase_text_->setWordWrap(true);
    layout->addStretch(1);
}

progress_page::~progress_page() = default;

bool progress_page::page_init() {
    TK_LOG(2, "progress_page::page_init");
    // One conversion per wizard: an activation after it (the sheet closing) starts none.
    if (started_) return true;
    // Nothing but Cancel while the conversion runs.
    set_wizard_buttons(0);
    database_bar_->setValue(0);
    total_bar_->setValue(0);
    started_ = true;
    worker_.start();
    return true;
}

void progress_page::on_timer(int /*id*/) {
    progress_snapshot now = source_();
    database_bar_->setValue(static_cast<int>(std::min(now.database_percent, 100u)));
    total_bar_->setValue(static_cast<int>(std::min(now.total_percent, 100u)));
    // With one or two databases the bars reach 100 once the last table is done, while the file
    // is still being written: the finish page follows when the run has ended (the worker's
    // last tick comes at once then), so that it lists every database.
    if (now.total_percent >= 100 && !converting()) {
        wizard_shell::instance().stop_timer();
        wizard_shell::instance().select_page(finish_dialog_id);
        return;
    }
    table_text_->setText(now.table.empty() ? QString() : display_text("Processing table '%s'", now.table));
    database_text_->setText(display_text("Converting database '%s'", now.database));
    rate_.sample(now.table, now.records_done, now.records_total, progress_rate::clock::now());
    rate_text_->setText(gui_qt(rate_.text()));
    phase_text_->setText(gui_qt(phase_text(now)));
}

bool progress_page::on_cancel() {
    if (!converting()) return wizard_page::on_cancel();
    if (!wizard_page::on_cancel()) return false;
    TK_LOG(2, "progress_page::on_cancel - stopping the conversion");
    phase_text_->setText(QStringLiteral("Stopping the conversion..."));
    wizard_shell::instance().enable_button(wizard_shell::button_cancel, false);
    worker_.request_stop();
    // The run ends after the row it is writing, closing the file: a short wait.
    gui_run_in_background([this] {
        while (worker_.is_running()) {}
    });
    for (const database_result& result : driver_.published().results) {
        if (result.result != database_result::outcome::interrupted) continue;
        if (result.file.empty())
            message_box("The conversion of " + result.database + " was stopped; nothing of it was kept.");
        else
            message_box("The conversion of " + result.database + " was stopped.\nWhat was converted is kept in:\n\n" +
                        result.file);
    }
    return true;
}

void progress_page::on_help() { wizard_shell::instance().display_help(); }

bool progress_page::converting() { return started_ && worker_.is_running(); }

void progress_page::stop_conversion() {
    if (started_) worker_.request_stop();
}

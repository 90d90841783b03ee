// The wizard's sheet and the services every page and dialog uses: the title and icon, the
// progress timer, help, and the sheet's own buttons. One QWizard in its modern style: the
// watermark on the first and last pages, a header pixmap with title and subtitle on the inner
// pages, and a Help button. Single instance; the pages reach it through instance().
//
// Lifetime: create the shell, then the pages, add them; run(); destroy the pages (in reverse
// order), then the shell. A page still in the sheet when the shell goes is deleted with it.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tk/tk_singleton.hpp"

class QTimer;
class QWidget;
class QWizard;
class help_window;
class wizard_page;
class wizard_sheet;

class wizard_shell : public tk_singleton<wizard_shell> {
public:
    // The identifier of the progress timer, forwarded to the current page.
    static constexpr int progress_timer_id = 0x10000;
    // Identifiers of the sheet's buttons for enable_button.
    static constexpr int button_cancel = 2;
    static constexpr int button_help = 9;
    static constexpr int button_back = 0x3023;
    static constexpr int button_next = 0x3024;
    static constexpr int button_finish = 0x3025;

    // Resource numbers of 0 mean none: icon 501, watermark 311, header 312 in the wizard.
    wizard_shell(std::string title, int icon_id, int watermark_id, int header_id);
    // Stops the timer, closes the help window, deletes the sheet with any page still in it.
    virtual ~wizard_shell();
    wizard_shell(const wizard_shell&) = delete;
    wizard_shell& operator=(const wizard_shell&) = delete;

    const std::string& title() const { return title_; }
    int icon_id() const { return icon_id_; }
    QWizard& sheet();

    // Adds a page after those added before; the order of adding is the order of the pages.
    // The page id is the page's dialog number.
    void add_page(wizard_page* page);
    // The pages in order, and the current one (null before the sheet is shown).
    const std::vector<int>& page_order() const { return order_; }
    wizard_page* page(int dialog_id) const;
    wizard_page* current_page() const;

    // Shows the sheet modally over the owner (none: the active window, if any) and returns 1
    // after Finish and 0 after Cancel. When it returns, boxes asked for by another thread are
    // no longer shown (gui_calls_close). A failure raised by a page's handler (activation, Next,
    // Back, Finish, Cancel, Help, a timer tick) closes the sheet and is raised again here; page
    // handlers of their own controls use gui_guarded (gui_guard.hpp) for the same.
    int run(QWidget* owner = nullptr);
    // The window that owns boxes and dialogs: the sheet while it is shown, else null.
    QWidget* owner_window() const;

    // At the first call: the title on the window, the icon, the sheet centred over its owner or
    // the screen's available area. Later calls do nothing. Pages call it at activation.
    void first_show();
    bool shown() const { return shown_; }

    // Starts the progress timer (g_wiz_sh line 152 when it runs already, line 160 when it cannot
    // be started). Any thread may call it; the ticks arrive on the GUI thread.
    void start_timer(unsigned period_ms);
    void stop_timer();
    bool timer_running() const { return timer_running_.load(); }
    // A tick: progress_timer_id goes to the current page's on_timer, other identifiers are
    // consumed without effect.
    void on_timer(int timer_id);
    // One tick now instead of at the next period, when the timer runs: the worker calls it as it
    // ends, so the finish page follows the last row at once. Any thread may call it.
    void tick_soon();

    // Help for the current page, as the Help button and F1 ask for it.
    void help_request();
    // Enables or disables one of the sheet's buttons (button_cancel, button_help...).
    void enable_button(int button_id, bool enable);
    // Opens the help file at a topic, or at its default topic, in the wizard's help window;
    // "Help file does not exist. Reinstall the program." when the file is missing.
    void display_help(int topic);
    void display_help();
    // The help file: the program's own path with the extension ".html".
    static std::string help_file_path();
    // The help window, once help has been shown.
    help_window* help() const;

    // Moves to a page synchronously (the progress page to the finish page), activating it.
    void select_page(int dialog_id);
    // Navigation as the sheet's buttons run it (Next, Back, Finish, Cancel).
    void go_next();
    void go_back();

    // Back / Next / Finish as a page's set_wizard_buttons asked for them (wizb_* bits).
    void apply_buttons(unsigned bits);

    // For the sheet: activation of the page that became current.
    void page_changed(int dialog_id);
    // For the sheet: Cancel or the close box; true when the page's on_cancel lets it close.
    bool cancel_requested();
    // For the sheet: Finish; true when the page's on_wizard_finish lets it finish.
    bool finish_requested();

private:
    // The sheet's size at its first showing: room for the largest page, within the screen.
    QSize first_size() const;
    static const wizard_page* page_of(const QWidget& page);
    void show_help_file(int topic);
    void navigate_to(int dialog_id, bool forward);
    int neighbour(int dialog_id, int step) const;

    std::unique_ptr<wizard_sheet> sheet_;
    std::string title_;
    bool shown_ = false;
    int icon_id_ = 0;
    std::atomic<bool> timer_running_{false};
    QTimer* timer_ = nullptr;  // owned by the sheet
    QPixmap watermark_;
    QPixmap header_;
    QPointer<help_window> help_;
    std::vector<int> order_;
    bool forward_ = true;      // direction of the last move, for a refused page
    bool navigating_ = false;  // intermediate pages of a multi-step move are not activated
};

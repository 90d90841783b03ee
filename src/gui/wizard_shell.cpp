#include "gui/wizard_shell.hpp"
#include "gui/gui_post.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdint>

#include "gui/gui_artwork.hpp"
#include "gui/watermark_fill.hpp"
#include "gui/gui_guard.hpp"
#include "gui/gui_style.hpp"
#include "gui/gui_text.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/gui_window.hpp"
#include "gui/help_window.hpp"
#include "gui/message_boxes.hpp"
#include "gui/wizard_page.hpp"
#include "gui/wizard_sheet.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"
#include "tk/tk_sites.hpp"

namespace {

constexpr const char* help_missing = "Help file does not exist. Reinstall the program.";

QWizard::WizardButton sheet_button(int button_id) {
    switch (button_id) {
    case wizard_shell::button_cancel: return QWizard::CancelButton;
    case wizard_shell::button_help: return QWizard::HelpButton;
    case wizard_shell::button_back: return QWizard::BackButton;
    case wizard_shell::button_next: return QWizard::NextButton;
    case wizard_shell::button_finish: return QWizard::FinishButton;
    default: return QWizard::NoButton;
    }
}

}  // namespace

void gui_centre_window(QWidget& window, bool fit_content) {
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    const QRect over = (owner && owner->isVisible() && !owner->isMinimized()) ? owner->frameGeometry() : work;
    if (fit_content) window.adjustSize();
    QRect frame(QPoint(0, 0), window.frameSize().expandedTo(window.size()));
    frame.moveCenter(over.center());
    if (frame.right() > work.right()) frame.moveRight(work.right());
    if (frame.bottom() > work.bottom()) frame.moveBottom(work.bottom());
    if (frame.left() < work.left()) frame.moveLeft(work.left());
    if (frame.top() < work.top()) frame.moveTop(work.top());
    window.move(frame.topLeft());
}

wizard_shell::wizard_shell(std::string title, int icon_id, int watermark_id, int header_id)
    : sheet_(std::make_unique<wizard_sheet>(*this)), title_(std::move(title)), icon_id_(icon_id) {
    TK_LOG(2, "wizard_shell::ctor");
    gui_use_wizard_style();
    if (watermark_id != 0) watermark_ = gui_bitmap(watermark_id);
    if (header_id != 0) header_ = gui_bitmap(header_id);
    timer_ = new QTimer(sheet_.get());
    QObject::connect(timer_, &QTimer::timeout, sheet_.get(),
                     [this] { gui_guarded(sheet_.get(), [this] { on_timer(progress_timer_id); }); });
}

wizard_shell::~wizard_shell() {
    TK_LOG(1, "wizard_shell::dtor");
    stop_timer();
    navigating_ = true;  // pages deleted with the sheet are not activated on the way
    delete help_.data();
    // Pages still in the sheet are taken out before they are deleted: a page leaves its sheet
    // when destroyed, which a sheet being destroyed can no longer take.
    for (int id : order_) {
        if (QWizardPage* page = sheet_->page(id)) {
            sheet_->removePage(id);
            delete page;
        }
    }
    sheet_.reset();
}

QWizard& wizard_shell::sheet() { return *sheet_; }

void wizard_shell::add_page(wizard_page* page) {
    if (page->setup().hide_header) {
        page->setTitle(QString());
        page->setSubTitle(QString());
        if (!watermark_.isNull()) page->setPixmap(QWizard::WatermarkPixmap, watermark_);
    } else {
        page->setTitle(gui_qt(page->setup().header_title));
        page->setSubTitle(gui_qt(page->setup().header_subtitle));
        if (!header_.isNull()) page->setPixmap(QWizard::LogoPixmap, header_);
    }
    sheet_->setPage(page->dialog_id(), page);
    if (order_.empty()) sheet_->setStartId(page->dialog_id());
    order_.push_back(page->dialog_id());
}

wizard_page* wizard_shell::page(int dialog_id) const { return dynamic_cast<wizard_page*>(sheet_->page(dialog_id)); }

const wizard_page* wizard_shell::page_of(const QWidget& page) { return dynamic_cast<const wizard_page*>(&page); }

wizard_page* wizard_shell::current_page() const { return dynamic_cast<wizard_page*>(sheet_->currentPage()); }

int wizard_shell::run(QWidget* owner) {
    if (!owner) owner = QApplication::activeWindow();
    if (owner) sheet_->setParent(owner, sheet_->windowFlags() | Qt::Dialog);
    gui_calls_open();
    navigating_ = false;
    const int result = sheet_->exec();
    // The sheet has closed: pages taken out of it from now on (the program's teardown) are not
    // activated on the way, which would start the conversion page again.
    navigating_ = true;
    gui_calls_close();
    gui_rethrow_pending();
    return result == QDialog::Accepted ? 1 : 0;
}

QWidget* wizard_shell::owner_window() const { return sheet_ && sheet_->isVisible() ? sheet_.get() : nullptr; }

void wizard_shell::first_show() {
    if (shown_) return;
    sheet_->setWindowTitle(gui_qt(title_));
    if (icon_id_ != 0) sheet_->setWindowIcon(gui_icon(icon_id_));
    sheet_->resize(first_size());
    gui_centre_window(*sheet_, false);
    shown_ = true;
}

QSize wizard_shell::first_size() const {
    // The sheet fits the page it shows; sized for the largest page from the start, it keeps its
    // width and height from page to page.
    const QSize chrome = sheet_->sizeHint() - (sheet_->currentPage() ? sheet_->currentPage()->sizeHint() : QSize());
    const int watermark = watermark_.isNull() ? 0 : int(watermark_.width() / watermark_.devicePixelRatio());
    const int header = header_.isNull() ? 0 : int(header_.height() / header_.devicePixelRatio());
    const bool current_has_watermark = sheet_->currentPage() && page_of(*sheet_->currentPage()) &&
                                       page_of(*sheet_->currentPage())->setup().hide_header;
    QSize size = sheet_->sizeHint();
    for (int id : order_) {
        const wizard_page* page = this->page(id);
        if (!page) continue;
        QSize need = page->sizeHint() + chrome;
        // The chrome measured on one kind of page: the other kind has the watermark beside it,
        // or the header above it, instead.
        if (page->setup().hide_header && !current_has_watermark) need.rwidth() += watermark;
        if (!page->setup().hide_header && current_has_watermark) need.rheight() += header;
        size = size.expandedTo(need);
    }
    if (const QScreen* screen = sheet_->screen()) {
        // Room for the window's frame inside the screen's free area.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        size = size.boundedTo(room).expandedTo(sheet_->minimumSizeHint().boundedTo(room));
    }
    return size;
}

void wizard_shell::start_timer(unsigned period_ms) {
    if (timer_running_.exchange(true)) tk_assert_fail(tk_site::g_wiz_sh_152);
    const bool started = gui_call<bool>(
        [&] {
            timer_->start(int(period_ms));
            return timer_->isActive();
        },
        false);
    if (!started) {
        timer_running_.store(false);
        if (!gui_calls_closed()) tk_assert_fail(tk_site::g_wiz_sh_160);
    }
}

void wizard_shell::stop_timer() {
    if (!timer_running_.load()) return;
    gui_call_void([&] { timer_->stop(); });
    timer_running_.store(false);
}

void wizard_shell::on_timer(int timer_id) {
    TK_LOG(1, "wizard_shell::on_timer");
    if (timer_id != progress_timer_id) return;
    if (wizard_page* page = current_page()) page->on_timer(timer_id);
}

void wizard_shell::tick_soon() {
    // Queued on the timer: dropped with it when the sheet has gone meanwhile.
    gui_post(timer_, [this] {
        if (timer_->isActive()) gui_guarded(sheet_.get(), [this] { on_timer(progress_timer_id); });
    });
}

void wizard_shell::help_request() {
    if (wizard_page* page = current_page()) page->on_help();
}

void wizard_shell::enable_button(int button_id, bool enable) {
    QAbstractButton* button = sheet_->button(sheet_button(button_id));
    TK_LOG(2, "wizard_shell::enable_button(%08X)", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(button)));
    if (button) button->setEnabled(enable);
}

void wizard_shell::display_help(int topic) {
    TK_LOG(1, "wizard_shell::display_help(%d)", topic);
    show_help_file(topic);
}

void wizard_shell::display_help() {
    TK_LOG(1, "wizard_shell::display_help");
    show_help_file(0);
}

std::string wizard_shell::help_file_path() {
    tk_fname name(tk_get_module_name());
    name.set_ext(".html");
    return name.get_full_path();
}

help_window* wizard_shell::help() const { return help_.data(); }

void wizard_shell::show_help_file(int topic) {
    const std::string path = help_file_path();
    if (!tk_is_file_exist(path, tk_file_mode_read)) {
        error_box(help_missing);
        return;
    }
    // A window below a modal dialog cannot be used, so the help window belongs to the dialog
    // that is open (the item dialog) or else to the sheet.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = owner_window();
    if (!help_) help_ = new help_window(parent);
    else if (help_->parentWidget() != parent) help_->setParent(parent, Qt::Window);
    help_->show_topic(gui_qt(path), topic);
}

void wizard_shell::select_page(int dialog_id) { navigate_to(dialog_id, !sheet_->visitedIds().contains(dialog_id)); }

void wizard_shell::go_next() {
    wizard_page* page = current_page();
    if (!page) return;
    const int result = page->on_wizard_next();
    if (result == wiz_stay || !page->on_kill_active()) return;
    const int target = result != wiz_default_page ? result : neighbour(page->dialog_id(), +1);
    if (target > 0) navigate_to(target, true);
}

void wizard_shell::go_back() {
    wizard_page* page = current_page();
    if (!page) return;
    const int result = page->on_wizard_back();
    if (result == wiz_stay || !page->on_kill_active()) return;
    const int target = result != wiz_default_page ? result : neighbour(page->dialog_id(), -1);
    if (target > 0) navigate_to(target, false);
}

void wizard_shell::navigate_to(int dialog_id, bool forward) {
    if (!sheet_->page(dialog_id) || dialog_id == sheet_->currentId()) return;
    forward_ = forward;
    if (sheet_->visitedIds().contains(dialog_id)) {
        navigating_ = true;
        sheet_->back_to(dialog_id);
        navigating_ = false;
        page_changed(dialog_id);
    } else {
        sheet_->set_jump(dialog_id);
        sheet_->next();
        sheet_->set_jump(0);
    }
}

int wizard_shell::neighbour(int dialog_id, int step) const {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i] != dialog_id) continue;
        const std::ptrdiff_t j = std::ptrdiff_t(i) + step;
        return j >= 0 && j < std::ptrdiff_t(order_.size()) ? order_[std::size_t(j)] : -1;
    }
    return -1;
}

void wizard_shell::page_changed(int dialog_id) {
    if (navigating_) return;
    wizard_page* page = this->page(dialog_id);
    if (!page) return;
    sheet_->setOption(QWizard::HaveHelpButton, page->setup().has_help);
    // The sheet makes its watermark strip when a page with the watermark first shows.
    if (page->setup().hide_header) gui_fill_watermark(*sheet_, watermark_);
    if (page->activate() == 0) return;
    // A refused page is passed over in the direction of the move.
    const int target = neighbour(dialog_id, forward_ ? +1 : -1);
    if (target > 0)
        QMetaObject::invokeMethod(
            sheet_.get(),
            [this, target] { gui_guarded(sheet_.get(), [this, target] { navigate_to(target, forward_); }); },
            Qt::QueuedConnection);
}

bool wizard_shell::cancel_requested() {
    wizard_page* page = current_page();
    return !page || page->on_cancel();
}

bool wizard_shell::finish_requested() {
    wizard_page* page = current_page();
    return !page || page->on_wizard_finish();
}

void wizard_shell::apply_buttons(unsigned bits) { sheet_->apply_buttons(bits); }

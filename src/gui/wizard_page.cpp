#include "gui/wizard_page.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QMetaObject>
#include <QWizard>

#include "gui/gui_text.hpp"
#include "gui/message_boxes.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

namespace {

// The user's own font, bold and a quarter larger: a title stays above the body text at any
// font size the desktop is set to.
QFont make_title_font() {
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.25);
    else font.setPixelSize(font.pixelSize() * 5 / 4);
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace

wizard_page::wizard_page(wizard_page_setup setup, QWidget* parent) : QWizardPage(parent), setup_(std::move(setup)) {
    setObjectName(gui_control_name(setup_.dialog_id));
}

wizard_page::~wizard_page() {
    if (QWizard* sheet = wizard(); sheet && sheet->page(setup_.dialog_id) == this) sheet->removePage(setup_.dialog_id);
    delete title_font_;
}

bool wizard_page::page_init() { return true; }
bool wizard_page::on_kill_active() { return true; }
bool wizard_page::on_wizard_finish() { return true; }
void wizard_page::on_help() {}
int wizard_page::on_wizard_next() { return wiz_default_page; }
int wizard_page::on_wizard_back() { return wiz_default_page; }
void wizard_page::on_timer(int) {}

bool wizard_page::on_cancel() {
    TK_LOG(2, "wizard_page::on_cancel");
    return question_box("Are you sure you want to exit the wizard?", mb_defbutton2);
}

int wizard_page::activate() {
    TK_LOG(1, "wizard_page::OnSetActive");
    set_wizard_buttons(setup_.activation_buttons);
    wizard_shell::instance().first_show();
    return page_init() ? 0 : -1;
}

void wizard_page::set_wizard_buttons(unsigned bits) {
    QMetaObject::invokeMethod(
        this,
        [bits] {
            if (wizard_shell* shell = wizard_shell::instance_if_any()) shell->apply_buttons(bits);
        },
        Qt::QueuedConnection);
}

bool wizard_page::invert_chbox(int control_id) {
    TK_LOG(1, "wizard_page::invert_chbox(%d)", control_id);
    auto* box = control_as<QCheckBox>(control_id);
    if (!box) tk_assert_fail(tk_site::g_wiz_pg_108);
    const bool state = !box->isChecked();
    box->setChecked(state);
    if (box->isChecked() != state) tk_assert_fail(tk_site::g_wiz_pg_108);
    return state;
}

void wizard_page::enable_ctrl(int control_id, bool enable) {
    TK_LOG(1, "wizard_page::enable_ctrl(%d=%d)", control_id, enable ? 1 : 0);
    QWidget* widget = control(control_id);
    if (!widget) return;
    widget->setEnabled(enable);
    if (enable) widget->setFocus(Qt::OtherFocusReason);
}

void wizard_page::set_bold_title_font(int control_id) {
    if (!title_font_) title_font_ = new QFont(make_title_font());
    if (QWidget* widget = control(control_id)) widget->setFont(*title_font_);
}

const QFont* wizard_page::bold_title_font() const { return title_font_; }

QWidget* wizard_page::control(int control_id) const { return findChild<QWidget*>(gui_control_name(control_id)); }

#include "wizard/advanced_page.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"
#include "gui/file_dialogs.hpp"
#include "gui/message_boxes.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

// Edits hold at most this many characters, as the paths the settings take.
constexpr int path_text_limit = 259;

QLineEdit* path_edit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(control_name(id));
    edit->setMaxLength(path_text_limit);
    return edit;
}

QPushButton* browse_button(QWidget* parent, int id) {
    auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
    button->setObjectName(control_name(id));
    button->setAutoDefault(false);
    return button;
}

std::string text_of(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

advanced_page::advanced_page(mordel_convertor& driver)
    : wizard_page({dialog_id, "Step 1 of 4", "Advanced Settings", false, true, wizb_back | wizb_next}),
      driver_(driver) {
    auto* layout = new QVBoxLayout(this);
    add_label(layout, this, "Enter extra options to make database conversion even more effective");
    layout->addSpacing(8);

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 18);
    grid->setColumnStretch(1, 1);
    logfile_ = new plain_check_box(QStringLiteral("&Write results into logfile:"), this);
    logfile_->setObjectName(control_name(1230));
    logfile_path_ = path_edit(this, 1017);
    logfile_browse_ = browse_button(this, 1105);
    grid->addWidget(logfile_, 0, 0, 1, 3);
    grid->addWidget(logfile_path_, 1, 1);
    grid->addWidget(logfile_browse_, 1, 2);

    profile_ = new plain_check_box(QStringLiteral("&Load session profile:"), this);
    profile_->setObjectName(control_name(1224));
    profile_path_ = path_edit(this, 1018);
    profile_browse_ = browse_button(this, 1106);
    grid->addWidget(profile_, 2, 0, 1, 3);
    grid->addWidget(profile_path_, 3, 1);
    grid->addWidget(profile_browse_, 3, 2);
    grid->setRowMinimumHeight(2, 32);
    grid->setAlignment(profile_, Qt::AlignBottom);
    layout->addLayout(grid);
    layout->addSpacing(12);
    silent_ = add_check_box(layout, this, "&Don't show alert windows while converting databases", 1223);
    verbose_ = add_check_box(layout, this, "&Verbose log: name everything left out or changed, and why", 1231);
    layout->addStretch(1);

    // Tab order as the controls read: each check box, then its edit and Browse button.
    setTabOrder(logfile_, logfile_path_);
    setTabOrder(logfile_path_, logfile_browse_);
    setTabOrder(logfile_browse_, profile_);
    setTabOrder(profile_, profile_path_);
    setTabOrder(profile_path_, profile_browse_);
    setTabOrder(profile_browse_, silent_);
    setTabOrder(silent_, verbose_);

    connect(logfile_, &QCheckBox::clicked, this, [this] { on_logfile_clicked(); });
    connect(profile_, &QCheckBox::clicked, this, [this] { on_profile_clicked(); });
    connect(silent_, &QCheckBox::clicked, this, [this] { on_silent_clicked(); });
    connect(verbose_, &QCheckBox::clicked, this, [this] { on_verbose_clicked(); });
    connect(logfile_browse_, &QPushButton::clicked, this, [this] { on_browse_logfile(); });
    connect(profile_browse_, &QPushButton::clicked, this, [this] { on_browse_profile(); });
}

std::string advanced_page::default_logfile() { return tk_fname("debug.log").get_full_path(); }

std::string advanced_page::default_profile() {
    tk_fname own(tk_get_module_name());
    own.set_ext(".vkp");
    std::string path = own.get_full_path();
    return tk_is_file_exist(path, tk_file_mode_read) ? path : std::string();
}

bool advanced_page::page_init() {
    TK_LOG(2, "advanced_page::show");
    const converter_settings& settings = driver_.settings();
    enable_ctrl(1017, settings.logfile);
    enable_ctrl(1105, settings.logfile);
    std::string log_path = settings.logfile_path;
    if (settings.logfile && log_path.empty()) log_path = default_logfile();
    logfile_path_->setText(QString::fromStdString(log_path));
    logfile_->setChecked(settings.logfile);

    enable_ctrl(1018, settings.profile);
    enable_ctrl(1106, settings.profile);
    std::string profile_path = settings.profile_path;
    if (settings.profile && profile_path.empty()) profile_path = default_profile();
    profile_path_->setText(QString::fromStdString(profile_path));
    profile_->setChecked(settings.profile);

    silent_->setChecked(settings.silent);
    verbose_->setChecked(settings.verbose);
    return true;
}

void advanced_page::on_logfile_clicked() {
    bool on = invert_chbox(1230);
    driver_.settings().logfile = on;
    if (tk_logger* log = tk_logger::instance_if_any()) log->set_enabled(on);
    if (on && driver_.settings().logfile_path.empty())
        logfile_path_->setText(QString::fromStdString(default_logfile()));
    enable_ctrl(1105, on);
    enable_ctrl(1017, on);
}

void advanced_page::on_profile_clicked() {
    bool on = invert_chbox(1224);
    if (on && driver_.settings().profile_path.empty()) {
        std::string own = default_profile();
        if (!own.empty()) profile_path_->setText(QString::fromStdString(own));
    }
    enable_ctrl(1106, on);
    enable_ctrl(1018, on);
}

void advanced_page::on_silent_clicked() { driver_.settings().silent = invert_chbox(1223); }

void advanced_page::on_verbose_clicked() { driver_.settings().verbose = invert_chbox(1231); }

void advanced_page::on_browse_logfile() {
    std::string initial = logfile_->isChecked() ? text_of(logfile_path_) : std::string();
    file_save_dialog dialog(this, filters_logfile, title_select_logfile, initial, "log");
    if (dialog.run()) logfile_path_->setText(QString::fromStdString(dialog.path()));
}

void advanced_page::on_browse_profile() {
    std::string initial = profile_->isChecked() ? text_of(profile_path_) : std::string();
    file_open_dialog dialog(this, filters_profile, title_select_profile, initial);
    if (dialog.run()) profile_path_->setText(QString::fromStdString(dialog.path()));
}

int advanced_page::on_wizard_next() { return leave_check(); }

int advanced_page::on_wizard_back() { return leave_check(); }

int advanced_page::leave_check() {
    try {
        return take_over();
    } catch (const tk_exception& e) {
        error_box(e.what());
        return -1;
    }
}

int advanced_page::take_over() {
    converter_settings& settings = driver_.settings();
    settings.profile = profile_->isChecked();
    std::string profile_text = text_of(profile_path_);
    bool logfile = logfile_->isChecked();
    settings.logfile = logfile;
    if (tk_logger* log = tk_logger::instance_if_any()) log->set_enabled(logfile);
    std::string log_text = text_of(logfile_path_);
    bool silent = silent_->isChecked();

    if (logfile) {
        if (!log_text.empty() && tk_is_install_log(log_text) &&
            !question_box("You have specified the program installation logfile.\nIf it will be overwritten you "
                          "can't uninstall the program.\nContinue anyway?",
                          mb_defbutton2))
            return -1;
        driver_.set_logfile_path(log_text);
    }
    settings.silent = silent;
    settings.verbose = verbose_->isChecked();
    if (settings.profile) {
        // The same profile as the one loaded keeps the list with the user's edits.
        bool same = driver_.list().loaded() && !settings.profile_path.empty() && settings.profile_path == profile_text;
        if (!same) driver_.load_profile(profile_text);
    } else {
        driver_.list().clean_all();
    }
    return 0;
}

void advanced_page::on_help() { wizard_shell::instance().display_help(1010); }

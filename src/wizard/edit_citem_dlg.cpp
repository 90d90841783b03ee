#include "wizard/edit_citem_dlg.hpp"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdio>

#include "converter/citem.hpp"
#include "converter/mordel_convertor.hpp"
#include "gui/file_dialogs.hpp"
#include "gui/gui_guard.hpp"
#include "gui/gui_text.hpp"
#include "gui/gui_window.hpp"
#include "gui/message_boxes.hpp"
#include "gui/plain_check_box.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"

namespace {

QPushButton* named_button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(gui_control_name(id));
    return button;
}

// Turns a plain check box over; one that refuses the new state is the site's assertion.
void toggle(plain_check_box& box, tk_site site) {
    const bool state = !box.isChecked();
    box.setChecked(state);
    if (box.isChecked() != state) tk_assert_fail(site);
}

}  // namespace

edit_citem_dlg::edit_citem_dlg(citem& item, QWidget* owner) : QDialog(owner), item_(item) {
    setObjectName(gui_control_name(dialog_id));
    setWindowTitle(QStringLiteral("Conversion Item Properties"));
    setModal(true);

    auto* group = new QGroupBox(this);
    auto* src_label = new QLabel(QStringLiteral("My&SQL database name:"), group);
    src_ = new QLabel(group);
    src_->setObjectName(gui_control_name(id_src));
    src_->setTextFormat(Qt::PlainText);
    src_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* dest_label = new QLabel(QStringLiteral("MS &Access database name:"), group);
    dest_ = new QLineEdit(group);
    dest_->setObjectName(gui_control_name(id_dest));
    // Room for a usual path at the user's font; the field grows with the dialog.
    dest_->setMinimumWidth(dest_->fontMetrics().averageCharWidth() * 48);
    browse_ = named_button(QStringLiteral("Browse..."), id_browse, group);
    browse_->setAutoDefault(false);
    browse_->hide();
    tabdef_only_ = new plain_check_box(QStringLiteral("&Convert table definitions only"), group);
    tabdef_only_->setObjectName(gui_control_name(id_tabdef_only));
    skip_idx_ = new plain_check_box(QStringLiteral("S&kip converting indexes"), group);
    skip_idx_->setObjectName(gui_control_name(id_skip_idx));
    // The source name is a text, not a field: its mnemonic leads to the destination, as the
    // next field in order.
    src_label->setBuddy(dest_);
    dest_label->setBuddy(dest_);

    auto* grid = new QGridLayout(group);
    grid->addWidget(src_label, 0, 0);
    grid->addWidget(src_, 0, 1, 1, 2);
    grid->addWidget(dest_label, 1, 0);
    grid->addWidget(dest_, 1, 1);
    grid->addWidget(browse_, 1, 2);
    grid->addWidget(tabdef_only_, 2, 0, 1, 3);
    grid->addWidget(skip_idx_, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* ok = named_button(QStringLiteral("OK"), id_ok, this);
    auto* cancel = named_button(QStringLiteral("Cancel"), id_cancel, this);
    auto* help = named_button(QStringLiteral("&Help"), id_help, this);
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    buttons->addButton(help, QDialogButtonBox::HelpRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // Resizable: the path field takes the width it is given.
    setSizeGripEnabled(true);

    // The dialog's own buttons act by themselves; the button box only lays them out.
    // A failure of a handler ends the dialog and is raised again by run().
    connect(ok, &QPushButton::clicked, this, [this] { gui_guarded(this, [this] { on_ok(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this,
            [this] { gui_guarded(this, [] { wizard_shell::instance().display_help(help_topic); }); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        gui_guarded(this, [this] {
            file_save_dialog dialog(this, filters_mdb, title_select_mdb, gui_std(dest_->text()), "mdb");
            if (dialog.run()) dest_->setText(gui_qt(dialog.path()));
        });
    });
    connect(skip_idx_, &QCheckBox::clicked, this,
            [this] { gui_guarded(this, [this] { toggle(*skip_idx_, tk_site::vkp_shel_768); }); });
    connect(tabdef_only_, &QCheckBox::clicked, this,
            [this] { gui_guarded(this, [this] { toggle(*tabdef_only_, tk_site::vkp_shel_778); }); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, help, &QPushButton::click);
}

int edit_citem_dlg::run() {
    on_initialize();
    const int result = exec();
    gui_rethrow_pending();
    return result == QDialog::Accepted ? id_ok : id_cancel;
}

void edit_citem_dlg::on_initialize() {
    TK_LOG(1, "edit_citem_dlg::on_initialize");
    tabdef_only_->setChecked(item_.tabdef_only);
    skip_idx_->setChecked(item_.skip_idx);
    browse_->show();
    src_->setText(gui_qt(item_.src));
    dest_->setText(gui_qt(item_.dest));
    gui_centre_window(*this);
    raise();
}

void edit_citem_dlg::on_ok() {
    if (check_and_store()) accept();
}

bool edit_citem_dlg::check_and_store() {
    const std::string src = gui_std(src_->text());
    const std::string dest = gui_std(dest_->text());
    if (src.empty()) {
        message_box("You should enter MySQL database database name");
        return false;
    }
    if (dest.empty()) {
        message_box("You should enter MS Access destination database name");
        return false;
    }

    mordel_convertor& driver = mordel_convertor::instance();
    if (dest != item_.dest) {
        bool listed = false;
        for (const auto& [name, other] : driver.list())
            if (&other != &item_ && tk_equal_nocase(other.dest, dest)) listed = true;
        if (listed &&
            !question_box("Destination database is in the conversion list already.\nContinue anyway?", mb_defbutton2))
            return false;
    }

    TK_LOG(2, "mysql_converter_impl::is_mysql_base_exist( %s )", src.c_str());
    bool exists = false;
    try {
        exists = driver.engine().is_db_exist(src);
    } catch (const tk_mail_assertion&) {
        throw;
    } catch (const tk_exception& failure) {
        error_box(failure.message());
        return false;
    }
    if (!exists) {
        error_box("MySQL dotabase does not exist.\nPlease verify the correct file name was given.");
        return false;
    }

    if (tk_is_file_exist(dest, tk_file_mode_read)) {
        if (!tk_is_file_exist(dest, tk_file_mode_read_write)) {
            error_box("Destination name specifies an existing read-only file.");
            return false;
        }
        if (!question_box("Destination database already exists. Overwrite?\n\n" + tk_fname(dest).get_full_path(),
                          mb_defbutton2))
            return false;
        if (std::remove(dest.c_str()) != 0) throw tk_exception_ex();
    } else if (const std::string folder = tk_fname(dest).get_dir(); !tk_is_path_exist(folder)) {
        error_box("Destination path does not exist.\nPlease verify the correct path was given.\n\n" + folder);
        return false;
    }

    item_.src = src;
    item_.dest = dest;
    item_.skip_idx = skip_idx_->isChecked();
    item_.tabdef_only = tabdef_only_->isChecked();
    driver.was_changed = true;
    return true;
}

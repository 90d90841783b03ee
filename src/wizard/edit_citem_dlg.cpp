/*
 * Builds and runs the modal dialog that edits one conversion item. The constructor lays out the
 * source name, destination field, format list, two switches, view buttons and a filterable list of
 * checkable tables, and wires each control to a handler. run() fills the controls from the item,
 * starts a thread that lists the source's tables, and after exec() cancels and waits for that
 * thread before raising any pending failure. The thread posts its answer back to the dialog, where
 * show_tables fills the list and records which rows were taken at the start. On OK,
 * check_and_store checks a copy of the item and assigns it to item_ only when every check has
 * passed.
 */
#include "wizard/edit_citem_dlg.hpp"
#include "gui/gui_post.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>

#include "converter/citem.hpp"
#include "converter/destination_format.hpp"
#include "converter/mordel_convertor.hpp"
#include "converter/table_selection.hpp"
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
#include "wizard/destination_choice.hpp"
#include "wizard/source_tables.hpp"

namespace {

// The object name comes from gui_control_name of the id, the same naming the other id-bearing
// controls of the dialog get.
QPushButton* named_button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(gui_control_name(id));
    return button;
}

// Turns a plain check box over; one that refuses the new state is the site's assertion.
void toggle(plain_check_box& box, tk_site site) {
    // The wanted state is taken before setting it, so a box that keeps its old state after
    // setChecked is caught and reported with the caller's site.
    const bool state = !box.isChecked();
    box.setChecked(state);
    if (box.isChecked() != state) tk_assert_fail(site);
}

// The formats offered, in the order of the list, with their profile texts.
struct format_entry {
    dao_file_format format;
    const char* text;
};
// The combo's rows follow this array and carry the enum value as item data, so chosen_format and
// show_format go through that data, never through a row index.
constexpr format_entry format_entries[] = {
    {dao_file_format::access2000, "Access 2000 (.mdb)"},   {dao_file_format::access2007, "Access 2007 (.accdb)"},
    {dao_file_format::access2010, "Access 2010 (.accdb)"}, {dao_file_format::access2016, "Access 2016 (.accdb)"},
    {dao_file_format::access2019, "Access 2019 (.accdb)"},
};

// The name a table row stands for (its text may say more).
constexpr int name_role = Qt::UserRole;

// A row condition shown in a table's row; the whole one is in its tooltip.
std::string shown_condition(const std::string& condition) {
    constexpr std::size_t most = 60;
    if (condition.size() <= most) return condition;
    // Conditions of up to 60 bytes are shown whole. A longer one is cut at byte 60, and the cut
    // moves back past UTF-8 continuation bytes so no character is split: if bytes 59 to 61 hold
    // one three-byte character, byte 60 is a continuation, the cut moves to 59, and 59 bytes plus
    // "..." are shown.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(condition[cut]) & 0xC0) == 0x80) --cut;
    return condition.substr(0, cut) + "...";
}

}  // namespace

// Only a reference to the item is kept; nothing is written to it until check_and_store has passed
// every check.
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
    // Browse starts hidden; on_initialize shows it when run() fills the dialog.
    browse_ = named_button(QStringLiteral("Browse..."), id_browse, group);
    browse_->setAutoDefault(false);
    browse_->hide();
    tabdef_only_ = new plain_check_box(QStringLiteral("&Convert table definitions only"), group);
    tabdef_only_->setObjectName(gui_control_name(id_tabdef_only));
    skip_idx_ = new plain_check_box(QStringLiteral("S&kip converting indexes"), group);
    skip_idx_->setObjectName(gui_control_name(id_skip_idx));
    auto* format_label = new QLabel(QStringLiteral("F&ormat:"), group);
    format_ = new QComboBox(group);
    // The format, view, filter and list controls have no id constant and take plain object names.
    format_->setObjectName(QStringLiteral("format"));
    for (const format_entry& entry : format_entries)
        format_->addItem(QString::fromLatin1(entry.text), static_cast<int>(entry.format));
    format_label->setBuddy(format_);
    auto* views_label = new QLabel(QStringLiteral("Views:"), group);
    views_as_tables_ = new QRadioButton(QStringLiteral("Views as &tables"), group);
    views_as_tables_->setObjectName(QStringLiteral("views_as_tables"));
    views_as_queries_ = new QRadioButton(QStringLiteral("Views as &queries"), group);
    views_as_queries_->setObjectName(QStringLiteral("views_as_queries"));
    // A preset only; on_initialize checks whichever button the item asks for.
    views_as_tables_->setChecked(true);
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
    grid->addWidget(format_label, 2, 0);
    grid->addWidget(format_, 2, 1, Qt::AlignLeft);
    grid->addWidget(tabdef_only_, 3, 0, 1, 3);
    grid->addWidget(skip_idx_, 4, 0, 1, 3);
    auto* views = new QHBoxLayout;
    views->addWidget(views_as_tables_);
    views->addWidget(views_as_queries_);
    views->addStretch(1);
    grid->addWidget(views_label, 5, 0);
    grid->addLayout(views, 5, 1, 1, 2);
    // Column 1 stretches, so a wider dialog widens the destination field, not the labels.
    grid->setColumnStretch(1, 1);

    // The tables: every one checked unless tables= or exclude= leave it out.
    auto* tables_group = new QGroupBox(this);
    auto* tables_label = new QLabel(QStringLiteral("Ta&bles to convert:"), tables_group);
    auto* filter_label = new QLabel(QStringLiteral("F&ilter:"), tables_group);
    filter_ = new QLineEdit(tables_group);
    filter_->setObjectName(QStringLiteral("table_filter"));
    filter_->setClearButtonEnabled(true);
    filter_label->setBuddy(filter_);
    select_all_ = new QPushButton(QStringLiteral("S&elect all"), tables_group);
    select_all_->setObjectName(QStringLiteral("select_all"));
    select_all_->setAutoDefault(false);
    select_none_ = new QPushButton(QStringLiteral("Select &none"), tables_group);
    select_none_->setObjectName(QStringLiteral("select_none"));
    select_none_->setAutoDefault(false);
    tables_ = new QListWidget(tables_group);
    tables_->setObjectName(QStringLiteral("tables"));
    // With every row the same height, the list need not measure each row on its own.
    tables_->setUniformItemSizes(true);
    // About ten rows at the user's font; the list grows with the dialog.
    tables_->setMinimumHeight(tables_->fontMetrics().height() * 10);
    tables_label->setBuddy(tables_);
    table_status_ = new QLabel(tables_group);
    table_status_->setObjectName(QStringLiteral("table_status"));
    table_status_->setTextFormat(Qt::PlainText);
    table_status_->setWordWrap(true);

    auto* tables_layout = new QGridLayout(tables_group);
    tables_layout->addWidget(tables_label, 0, 0, 1, 4);
    tables_layout->addWidget(filter_label, 1, 0);
    tables_layout->addWidget(filter_, 1, 1);
    tables_layout->addWidget(select_all_, 1, 2);
    tables_layout->addWidget(select_none_, 1, 3);
    tables_layout->addWidget(tables_, 2, 0, 1, 4);
    tables_layout->addWidget(table_status_, 3, 0, 1, 4);
    tables_layout->setColumnStretch(1, 1);
    // Row 2 takes the extra height, so a taller dialog lengthens the table list.
    tables_layout->setRowStretch(2, 1);

    auto* ok = named_button(QStringLiteral("OK"), id_ok, this);
    auto* cancel = named_button(QStringLiteral("Cancel"), id_cancel, this);
    auto* help = named_button(QStringLiteral("&Help"), id_help, this);
    // Only OK is a default button, so Enter in a field means OK and never Cancel or Help.
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    buttons->addButton(help, QDialogButtonBox::HelpRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(tables_group, 1);
    layout->addWidget(buttons);
    // Resizable: the path field takes the width it is given, the table list the height.
    setSizeGripEnabled(true);

    // The dialog's own buttons act by themselves; the button box only lays them out.
    // A failure of a handler ends the dialog and is raised again by run().
    connect(ok, &QPushButton::clicked, this, [this] { gui_guarded(this, [this] { on_ok(); }); });
    // Cancel leaves item_ untouched, since only check_and_store writes to it.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this,
            [this] { gui_guarded(this, [] { wizard_shell::instance().display_help(help_topic); }); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        gui_guarded(this, [this] {
            // The suggested extension follows the current format: .mdb for Access 2000, .accdb for
            // every later one.
            const char* extension = chosen_format() == dao_file_format::access2000 ? "mdb" : "accdb";
            file_save_dialog dialog(this, filters_access, title_select_mdb, gui_std(dest_->text()), extension);
            if (!dialog.run()) return;
            dest_->setText(gui_qt(dialog.path()));
            // setText does not emit textEdited, so the format is matched to the picked name here
            // by hand.
            on_dest_edited();
        });
    });
    // activated fires only on a user's choice, not on show_format's setCurrentIndex, so a format
    // set from the path never rewrites the path in turn.
    connect(format_, &QComboBox::activated, this, [this] { gui_guarded(this, [this] { on_format_chosen(); }); });
    // textEdited fires only when the user types, so the setText in on_format_chosen does not come
    // back here.
    connect(dest_, &QLineEdit::textEdited, this, [this] { gui_guarded(this, [this] { on_dest_edited(); }); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    connect(select_all_, &QPushButton::clicked, this, [this] { check_shown(true); });
    connect(select_none_, &QPushButton::clicked, this, [this] { check_shown(false); });
    // Any check mark the user changes updates the count; show_tables and check_shown block this
    // signal and call show_count once themselves.
    connect(tables_, &QListWidget::itemChanged, this, [this] { show_count(); });
    // Each click flips the box through toggle, each box with its own site for a flip that does not
    // take.
    connect(skip_idx_, &QCheckBox::clicked, this,
            [this] { gui_guarded(this, [this] { toggle(*skip_idx_, tk_site::vkp_shel_768); }); });
    connect(tabdef_only_, &QCheckBox::clicked, this,
            [this] { gui_guarded(this, [this] { toggle(*tabdef_only_, tk_site::vkp_shel_778); }); });
    // F1 clicks the Help button, so it takes the same guarded path.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, help, &QPushButton::click);
}

// The cancel flag is set before the join so a listing still under way can stop early. The join
// ensures that the thread, which reads cancel_listing_ and posts to this dialog, has ended before
// the members go.
edit_citem_dlg::~edit_citem_dlg() {
    cancel_listing_.store(true);
    if (lister_.joinable()) lister_.join();
}

// The controls are filled before exec() shows the dialog. After exec() returns, wait_for_listing
// runs events until the posted answer has called finish_listing, which joins the thread. Only then
// is a failure caught during the dialog raised again, and the exec() result is mapped to id_ok or
// id_cancel.
int edit_citem_dlg::run() {
    on_initialize();
    const int result = exec();
    // A listing still under way is given up; the dialog goes when its thread has ended.
    cancel_listing_.store(true);
    wait_for_listing();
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
    const auto named = parse_destination_format(item_.format);
    // A format the item names wins; otherwise the destination's name decides. For example, an
    // empty format with dest "shop.accdb" shows Access 2010, and "shop.mdb" shows Access 2000.
    const dao_file_format shown =
        named ? *named : (is_accdb_name(item_.dest) ? dao_file_format::access2010 : dao_file_format::access2000);
    show_format(shown);
    // A later format is remembered, so a path retyped to .accdb gets it back instead of the
    // default.
    if (shown != dao_file_format::access2000) later_format_ = shown;
    (item_.views_as_queries ? views_as_queries_ : views_as_tables_)->setChecked(true);
    // The listing starts before the dialog is shown, so the server is already being asked while
    // the dialog centres and appears.
    start_listing();
    gui_centre_window(*this);
    raise();
}

void edit_citem_dlg::start_listing() {
    // The filter, buttons and list stay disabled until show_tables has the list, so no check mark
    // can be set on rows about to be replaced.
    for (QWidget* widget : std::initializer_list<QWidget*>{filter_, select_all_, select_none_, tables_})
        widget->setEnabled(false);
    table_status_->setText(gui_qt("Listing the tables of " + item_.src + "..."));
    listing_ = true;
    cancel_listing_.store(false);
    mordel_convertor& driver = mordel_convertor::instance();
    // The name is copied into the thread's capture, so the thread never reads item_ while the
    // dialog may change it.
    const std::string database = item_.src;
    // The answer is queued to the dialog: one that has gone by then drops it.
    lister_ = std::thread([this, &driver, database] {
        std::shared_ptr<source_tables> listed;
        std::exception_ptr failure;
        try {
            // Any exception, including one from make_shared, is caught and carried to the dialog's
            // thread as an exception_ptr, since an exception leaving a std::thread would end the
            // program.
            listed = std::make_shared<source_tables>(read_source_tables(driver, database, cancel_listing_));
        } catch (...) {
            failure = std::current_exception();
        }
        gui_post(this, [this, listed, failure] {
            // finish_listing comes first: it joins the thread, which has nothing left to do but
            // return, clears listing_ and wakes every waiter, whatever the answer was.
            finish_listing();
            gui_guarded(this, [&] {
                if (!failure) {
                    // A list that arrives after cancellation (the dialog already closed) is
                    // dropped unshown.
                    if (!cancel_listing_.load()) show_tables(*listed);
                    return;
                }
                try {
                    std::rethrow_exception(failure);
                } catch (const tk_mail_assertion&) {
                    throw;
                } catch (const std::exception& e) {
                    show_listing_failure(e.what());
                }
            });
        });
    });
}

// The rows follow the server's order, so row i always stands for table_names_[i], and
// checked_tables and taken_before_ are aligned with that order.
void edit_citem_dlg::show_tables(const source_tables& listed) {
    table_names_ = listed.tables;
    ignore_case_ = listed.ignore_case;
    // The item's tables= and exclude= decide each row's first check mark, compared by the server's
    // rule on case.
    const table_selection selection(item_, ignore_case_);
    taken_before_.clear();
    // Without blocking, each row added would emit itemChanged and recount; the count is shown once
    // at the end.
    const QSignalBlocker quiet(tables_);
    tables_->clear();
    for (const std::string& name : table_names_) {
        std::string text = name;
        std::string tip;
        if (std::find(listed.views.begin(), listed.views.end(), name) != listed.views.end()) {
            text += " (view)";
            tip = "A view";
        }
        if (const std::string* condition = selection.condition_for(name)) {
            text += " (rows where " + shown_condition(*condition) + ")";
            // A view with a condition gets the tooltip "A view, only the rows where ..." with the
            // whole condition, while its text holds the shortened one.
            tip += std::string(tip.empty() ? "Only the rows" : ", only the rows") + " where " + *condition;
        }
        auto* row = new QListWidgetItem(gui_qt(text), tables_);
        row->setData(name_role, gui_qt(name));
        if (!tip.empty()) row->setToolTip(gui_qt(tip));
        // Rows can be checked and selected but not renamed.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool taken = selection.takes(name);
        row->setCheckState(taken ? Qt::Checked : Qt::Unchecked);
        // The first check marks are kept so OK can tell whether the user changed any.
        taken_before_.push_back(taken);
    }
    // From here on show_count shows figures and OK checks the tables; before, both leave the
    // item's tables alone.
    listed_ = true;
    for (QWidget* widget : std::initializer_list<QWidget*>{filter_, select_all_, select_none_, tables_})
        widget->setEnabled(true);
    apply_filter();
    show_count();
}

// listed_ stays false and the controls stay disabled, so OK keeps the item's tables= and exclude=
// as they were.
void edit_citem_dlg::show_listing_failure(const std::string& message) {
    TK_LOG(2, "edit_citem_dlg: the tables of %s could not be listed: %s", item_.src.c_str(), message.c_str());
    table_status_->setText(gui_qt_display("The tables of " + item_.src + " could not be listed: " + message +
                                          "\nThe tables to convert stay as they were chosen before."));
    grow_to_fit();
}

// A status of several lines needs more height than the dialog was shown with: the dialog grows
// rather than let the lines run over the table list.
void edit_citem_dlg::grow_to_fit() {
    // The layout is activated first so its sizes reflect the new status text. Where the height
    // depends on the width (a wrapping label), that height at the current width is used, otherwise
    // the size hint. The dialog only ever grows here, never shrinks.
    if (!layout()) return;
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (needed > height()) resize(width(), needed);
}

void edit_citem_dlg::finish_listing() {
    if (lister_.joinable()) lister_.join();
    listing_ = false;
    // Every waiting loop is ended: the wait at the end of run() and an OK pressed during the
    // listing can both be waiting.
    for (QEventLoop* waiter : listing_waiters_) waiter->quit();
}

// A nested event loop lets the posted answer arrive and run finish_listing, which quits it. With
// no listing under way it returns at once.
void edit_citem_dlg::wait_for_listing() {
    if (!listing_) return;
    QEventLoop loop;
    listing_waiters_.push_back(&loop);
    loop.exec();
    // Each wait removes only its own loop, so an outer wait still listed is quit by a later
    // finish_listing.
    listing_waiters_.erase(std::find(listing_waiters_.begin(), listing_waiters_.end(), &loop));
}

// A row stays shown when its table name holds the trimmed filter, in any case; an empty filter
// shows every row. The name from name_role is used, not the text, so filtering on "view" does not
// show every view.
void edit_citem_dlg::apply_filter() {
    const QString wanted = filter_->text().trimmed();
    for (int i = 0; i < tables_->count(); ++i) {
        QListWidgetItem* row = tables_->item(i);
        row->setHidden(!row->data(name_role).toString().contains(wanted, Qt::CaseInsensitive));
    }
}

// Hidden rows keep their check marks. The list is repainted and the count shown once after the
// loop, since the list's signals are blocked while the marks change.
void edit_citem_dlg::check_shown(bool checked) {
    {
        const QSignalBlocker quiet(tables_);
        for (int i = 0; i < tables_->count(); ++i)
            if (!tables_->item(i)->isHidden()) tables_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    tables_->viewport()->update();
    show_count();
}

void edit_citem_dlg::show_count() {
    // Before the list is there, the status line keeps the listing or failure message instead of a
    // count. Once listed it reads, for example, "3 of 12 tables chosen".
    if (!listed_) return;
    const std::vector<bool> checked = checked_tables();
    const auto count = std::count(checked.begin(), checked.end(), true);
    table_status_->setText(gui_qt(std::to_string(count) + " of " + std::to_string(checked.size()) + " tables chosen"));
}

std::vector<bool> edit_citem_dlg::checked_tables() const {
    std::vector<bool> checked;
    // Hidden rows count too, so the vector always has one entry for each table name.
    for (int i = 0; i < tables_->count(); ++i) checked.push_back(tables_->item(i)->checkState() == Qt::Checked);
    return checked;
}

dao_file_format edit_citem_dlg::chosen_format() const {
    return static_cast<dao_file_format>(format_->currentData().toInt());
}

void edit_citem_dlg::show_format(dao_file_format format) {
    const int index = format_->findData(static_cast<int>(format));
    // A format with no row leaves the current row as it is.
    if (index >= 0) format_->setCurrentIndex(index);
}

void edit_citem_dlg::on_format_chosen() {
    const dao_file_format format = chosen_format();
    // Access 2000 is never remembered, so later_format_ always holds a format from 2007 on.
    if (format != dao_file_format::access2000) later_format_ = format;
    const std::string path = gui_std(dest_->text());
    // The destination is changed only when destination_path_for returns a different path for the
    // new format.
    const std::string fitting = destination_path_for(path, format);
    if (fitting != path) dest_->setText(gui_qt(fitting));
}

void edit_citem_dlg::on_dest_edited() {
    // destination_format_for picks the row for the typed path from the current choice and
    // later_format_.
    show_format(destination_format_for(gui_std(dest_->text()), chosen_format(), later_format_));
}

// The dialog stays open with the user's input when any check fails.
void edit_citem_dlg::on_ok() {
    if (check_and_store()) accept();
}

bool edit_citem_dlg::check_and_store() {
    const std::string src = gui_std(src_->text());
    const std::string dest = gui_std(dest_->text());
    // src_ is a label filled from the item, so this refuses an item with no source name.
    if (src.empty()) {
        message_box("You should enter MySQL database database name");
        return false;
    }
    if (dest.empty()) {
        message_box("You should enter MS Access destination database name");
        return false;
    }

    // The format must fit the destination's name, as the conversion refuses it otherwise.
    citem edited = item_;
    edited.dest = dest;
    edited.format = destination_format_key(chosen_format(), dest);
    try {
        (void)destination_format(edited);
    } catch (const tk_exception& failure) {
        error_box(failure.message());
        return false;
    }

    // The tables: OK pressed while they are being listed waits for the list.
    wait_for_listing();
    // If the dialog was closed while the wait ran, nothing is stored.
    if (!isVisible()) return false;
    if (listed_) {
        const std::vector<bool> checked = checked_tables();
        // No checked table is refused only when the server listed some; a database with no tables
        // passes.
        if (!table_names_.empty() && std::find(checked.begin(), checked.end(), true) == checked.end()) {
            message_box("Choose at least one table to convert.");
            tables_->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // The keys are rebuilt only when a check mark differs from the start, so an item left
        // alone keeps its tables= and exclude= exactly as written.
        if (checked != taken_before_) {
            const auto keys = table_selection::keys_for(table_names_, checked, ignore_case_);
            // keys_for finds no keys when the names, under the server's rule on case, cannot
            // separate the checked tables from the unchecked ones.
            if (!keys) {
                error_box(
                    "The chosen tables cannot be told apart from the others by their names in the "
                    "profile.\nPlease check or uncheck the tables with similar names alike.");
                return false;
            }
            edited.tables = keys->tables;
            edited.exclude = keys->exclude;
        }
    }
    edited.views_as_queries = views_as_queries_->isChecked();

    mordel_convertor& driver = mordel_convertor::instance();
    // Other items are compared without regard to case, the edited item excepted by its address,
    // and only when the destination has changed.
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
        // An assertion goes on to run(); any other tk_exception from the server query is shown and
        // keeps the dialog open.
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

    // An existing destination must also be writable, and the user must agree to overwriting it. It
    // is deleted at once, and a failed deletion throws, which ends the dialog.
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

    edited.src = src;
    edited.skip_idx = skip_idx_->isChecked();
    edited.tabdef_only = tabdef_only_->isChecked();
    // The whole copy replaces the item, and the driver is marked as changed.
    item_ = edited;
    driver.was_changed = true;
    return true;
}

#include "wizard/sel_file_page.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "gui/gui_text.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "wizard/destination_delegate.hpp"
#include "wizard/edit_citem_dlg.hpp"
#include "gui/message_boxes.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

// Rows a list shows at the window's first size.
constexpr int rows_shown = 16;

// A list that asks for room for rows_shown rows of its font; it still shrinks with a smaller
// window.
class database_list_widget : public QListWidget {
public:
    using QListWidget::QListWidget;

    QSize sizeHint() const override {
        const int row = fontMetrics().lineSpacing() + 4;
        return {QListWidget::sizeHint().width(), rows_shown * row + 2 * frameWidth()};
    }
};

QListWidget* database_list(QWidget* parent, int id) {
    auto* list = new database_list_widget(parent);
    list->setObjectName(control_name(id));
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QPushButton* move_button(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(control_name(id));
    button->setAutoDefault(false);
    return button;
}

// The selected row of a list, or -1.
int selected_row(const QListWidget* list) {
    auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

void select_row(QListWidget* list, int index) {
    if (list->count() == 0) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return;
    }
    list->setCurrentRow(std::min(index, list->count() - 1));
}

std::string proposed_destination(const std::string& database) {
    tk_fname file(database);
    file.set_ext(".mdb");
    return file.get_full_path();
}

}  // namespace

sel_file_page::sel_file_page(mordel_convertor& driver)
    : wizard_page({dialog_id, "Step 3 of 4", "Select MySQL databases to convert", false, true, wizb_back | wizb_next}),
      driver_(driver) {
    auto* layout = new QVBoxLayout(this);
    add_lines(layout, this,
              {"Select MySQL databases to convert into MS Access format.",
               "Double click on an item in the right listbox to edit destination database name."});

    // Created in the order Tab visits them: the sheet puts its buttons after the page's last
    // control in that order.
    // A filter over the available list, for servers with many databases.
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("part of a name"));
    filter_->setClearButtonEnabled(true);
    auto* filter_label = new QLabel(QStringLiteral("&Filter:"), this);
    filter_label->setBuddy(filter_);
    available_ = database_list(this, 1317);
    auto* add = move_button(this, "A&dd >", 1101);
    auto* add_all = move_button(this, "Add a&ll >", 1102);
    auto* remove = move_button(this, "< &Remove", 1111);
    auto* remove_all = move_button(this, "< Re&move all", 1110);
    selected_ = database_list(this, 1318);
    selected_->setItemDelegate(new destination_delegate(selected_));
    selected_->setContextMenuPolicy(Qt::CustomContextMenu);
    available_->installEventFilter(this);
    selected_->installEventFilter(this);
    filter_->installEventFilter(this);
    auto* available_label = new QLabel(QStringLiteral("&Available MySQL databases:"), this);
    available_label->setBuddy(available_);
    auto* selected_label = new QLabel(QStringLiteral("&Selected MySQL databases:"), this);
    selected_label->setBuddy(selected_);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(add_all);
    buttons->addSpacing(12);
    buttons->addWidget(remove);
    buttons->addWidget(remove_all);
    buttons->addStretch(1);

    auto* grid = new QGridLayout;
    grid->addWidget(available_label, 0, 0);
    grid->addWidget(selected_label, 0, 2);
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(filter_label);
    filter_row->addWidget(filter_, 1);
    grid->addLayout(filter_row, 1, 0);
    grid->addWidget(available_, 2, 0);
    grid->addLayout(buttons, 1, 1, 2, 1);
    grid->addWidget(selected_, 1, 2, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid, 1);

    connect(add, &QPushButton::clicked, this, [this] { on_add(); });
    connect(add_all, &QPushButton::clicked, this, [this] { on_add_all(); });
    connect(remove, &QPushButton::clicked, this, [this] { on_remove(); });
    connect(remove_all, &QPushButton::clicked, this, [this] { on_remove_all(); });
    connect(available_, &QListWidget::itemDoubleClicked, this, [this] { on_add(); });
    connect(selected_, &QListWidget::itemDoubleClicked, this, [this] { on_edit_item(); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    connect(selected_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { show_item_menu(at); });
}

bool sel_file_page::page_init() {
    TK_LOG(2, "sel_file_page::page_init");
    available_->clear();
    selected_->clear();
    // A failure here is not the page's to handle: it ends the wizard with its message.
    for (const std::string& name : driver_.engine().get_contents()) {
        bool listed = false;
        for (const auto& entry : driver_.list()) {
            TK_LOG(1, "tk_string::compare_no_case(%s)", entry.second.src.c_str());
            if (tk_equal_nocase(entry.second.src, name)) {
                listed = true;
                break;
            }
        }
        if (!listed) available_->addItem(QString::fromStdString(name));
    }
    for (const auto& entry : driver_.list()) {
        auto* row = new QListWidgetItem(QString::fromStdString(entry.second.src));
        selected_->addItem(row);
        show_destination(*row);
    }
    apply_filter();
    if (available_->count() > 0) available_->setCurrentRow(0);
    return true;
}

void sel_file_page::move_right(int index) {
    QListWidgetItem* entry = available_->item(index);
    if (!entry) return;
    std::string name = entry->text().toStdString();
    auto* row = new QListWidgetItem(entry->text());
    selected_->addItem(row);
    delete available_->takeItem(index);
    citem item;
    item.src = name;
    item.dest = proposed_destination(name);
    driver_.list().insert(item);
    driver_.was_changed = true;
    show_destination(*row);
    // The database just added is the one Enter or F2 on that list opens.
    selected_->setCurrentItem(row);
}

void sel_file_page::show_destination(QListWidgetItem& entry) {
    const citem* item = driver_.list().get_item(entry.text().toStdString());
    const QString path = item ? gui_qt(item->dest) : QString();
    entry.setData(destination_delegate::destination_role, path);
    entry.setToolTip(path.isEmpty() ? QString() : entry.text() + QStringLiteral(" \u2192 ") + path);
}

void sel_file_page::show_item_menu(const QPoint& at) {
    QListWidgetItem* entry = selected_->itemAt(at);
    if (entry) selected_->setCurrentItem(entry);
    entry = selected_->currentItem();
    if (!entry) return;
    QMenu menu(this);
    QAction* properties = menu.addAction(QStringLiteral("&Properties..."));
    QAction* remove = menu.addAction(QStringLiteral("< &Remove"));
    menu.setDefaultAction(properties);
    // From the keyboard (the Menu key) the menu opens at the row rather than at the mouse.
    const QPoint where =
        selected_->viewport()->mapToGlobal(selected_->itemAt(at) ? at : selected_->visualItemRect(entry).bottomLeft());
    QAction* chosen = menu.exec(where);
    if (chosen == properties) on_edit_item();
    else if (chosen == remove) on_remove();
}

bool sel_file_page::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return wizard_page::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == selected_ && (enter || key == Qt::Key_F2)) {
        on_edit_item();
        return true;
    }
    if (watched == available_ && (enter || key == Qt::Key_Down || key == Qt::Key_Up)) {
        if (enter) on_add();
        else step_visible(key == Qt::Key_Down ? +1 : -1);
        return true;
    }
    // From the filter the arrow keys move through what it lets through, Enter adds the row.
    if (watched == filter_ && (key == Qt::Key_Down || key == Qt::Key_Up || enter)) {
        if (enter) on_add();
        else step_visible(key == Qt::Key_Down ? +1 : -1);
        return true;
    }
    return wizard_page::eventFilter(watched, event);
}

void sel_file_page::move_left(int index) {
    QListWidgetItem* entry = selected_->item(index);
    if (!entry) return;
    std::string name = entry->text().toStdString();
    available_->addItem(entry->text());
    delete selected_->takeItem(index);
    driver_.list().remove(name);
    driver_.was_changed = true;
    apply_filter();
}

void sel_file_page::on_add() {
    int index = selected_row(available_);
    if (index < 0 || available_->item(index)->isHidden()) return;
    move_right(index);
    select_row(available_, index);
}

void sel_file_page::on_add_all() {
    // Only what the filter shows: the user asked for those.
    for (int i = 0; i < available_->count();) {
        if (available_->item(i)->isHidden()) ++i;
        else move_right(i);
    }
    select_row(available_, 0);
}

void sel_file_page::on_remove() {
    int index = selected_row(selected_);
    if (index < 0) return;
    move_left(index);
    select_row(selected_, index);
}

void sel_file_page::on_remove_all() {
    while (selected_->count() > 0) move_left(0);
}

void sel_file_page::on_edit_item() {
    // The selected row, or the one the keyboard is on.
    int index = selected_row(selected_);
    if (index < 0) index = selected_->currentRow();
    if (index < 0) return;
    citem* item = driver_.list().get_item(selected_->item(index)->text().toStdString());
    if (!item) return;
    edit_citem_dlg dialog(*item, QApplication::activeWindow());
    dialog.run();
    show_destination(*selected_->item(index));
}

void sel_file_page::step_visible(int step) {
    int row = available_->currentRow();
    if (row < 0 || available_->item(row)->isHidden()) row = step > 0 ? -1 : available_->count();
    for (int next = row + step; next >= 0 && next < available_->count(); next += step) {
        if (available_->item(next)->isHidden()) continue;
        available_->setCurrentRow(next);
        available_->scrollToItem(available_->item(next));
        return;
    }
}

void sel_file_page::apply_filter() {
    QString filter = filter_->text();
    for (int i = 0; i < available_->count(); ++i) {
        QListWidgetItem* entry = available_->item(i);
        entry->setHidden(!filter.isEmpty() && !entry->text().contains(filter, Qt::CaseInsensitive));
    }
    // The first row the filter lets through is selected, so that Enter or A&dd takes it.
    if (filter.isEmpty()) return;
    for (int i = 0; i < available_->count(); ++i) {
        if (available_->item(i)->isHidden()) continue;
        available_->setCurrentRow(i);
        return;
    }
    available_->setCurrentRow(-1);
    available_->clearSelection();
}

int sel_file_page::on_wizard_next() {
    if (driver_.list().empty()) {
        error_box("There are no databases selected");
        return -1;
    }
    return 0;
}

void sel_file_page::on_help() { wizard_shell::instance().display_help(1020); }

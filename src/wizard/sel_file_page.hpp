// The choice of databases (dialog 105): the databases the server shows on the left, the
// conversion list on the right, buttons and double clicks to move them across, and a double
// click on a chosen database to edit its destination and options.
#pragma once

#include <string>

#include "gui/wizard_page.hpp"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class mordel_convertor;

class sel_file_page : public wizard_page {
public:
    static constexpr int dialog_id = 105;

    explicit sel_file_page(mordel_convertor& driver);

    bool page_init() override;
    int on_wizard_next() override;
    void on_help() override;

private:
    void move_right(int index);
    void move_left(int index);
    void on_add();
    void on_add_all();
    void on_remove();
    void on_remove_all();
    void on_edit_item();
    void apply_filter();
    // Shows the destination of the chosen database's row.
    void show_destination(QListWidgetItem& entry);
    void show_item_menu(const QPoint& at);
    // Moves the available list's selection to the next (+1) or previous (-1) row the filter
    // shows.
    void step_visible(int step);

protected:
    // Enter on a list acts on its row (adds it, or opens its properties) instead of pressing
    // Next; F2 opens the properties of a chosen database.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    mordel_convertor& driver_;
    QLineEdit* filter_;
    QListWidget* available_;
    QListWidget* selected_;
};

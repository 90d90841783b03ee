// Small builders the pages share: labels named by their control identifier, blocks of lines
// set as one paragraph, and named plain check boxes.
#pragma once

#include <initializer_list>

#include <QString>

#include "gui/gui_text.hpp"
#include "gui/plain_check_box.hpp"

class QBoxLayout;
class QLabel;
class QWidget;

// The objectName of a control: its identifier as decimal text.
inline QString control_name(int id) { return gui_control_name(id); }

// A label; id 0 leaves it unnamed.
QLabel* add_label(QBoxLayout* layout, QWidget* parent, const char* text, int id = 0);
// Lines that belong together, one label per line with no room between them.
void add_lines(QBoxLayout* layout, QWidget* parent, std::initializer_list<const char*> lines);
plain_check_box* add_check_box(QBoxLayout* layout, QWidget* parent, const char* text, int id);

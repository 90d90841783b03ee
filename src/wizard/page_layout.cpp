#include "wizard/page_layout.hpp"

#include <QBoxLayout>
#include <QLabel>

QLabel* add_label(QBoxLayout* layout, QWidget* parent, const char* text, int id) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (id != 0) label->setObjectName(control_name(id));
    layout->addWidget(label);
    return label;
}

void add_lines(QBoxLayout* layout, QWidget* parent, std::initializer_list<const char*> lines) {
    auto* block = new QVBoxLayout;
    block->setSpacing(0);
    for (const char* line : lines) block->addWidget(new QLabel(QString::fromUtf8(line), parent));
    layout->addLayout(block);
}

plain_check_box* add_check_box(QBoxLayout* layout, QWidget* parent, const char* text, int id) {
    auto* box = new plain_check_box(QString::fromUtf8(text), parent);
    box->setObjectName(control_name(id));
    layout->addWidget(box);
    return box;
}

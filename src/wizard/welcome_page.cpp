#include "wizard/welcome_page.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "tk/tk_log.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

welcome_page::welcome_page(mordel_convertor& driver)
    : wizard_page({dialog_id, "", "", true, true, wizb_next}), driver_(driver) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    title_ = add_label(layout, this, "Welcome to the Database\nConversion Wizard\n", 1337);
    add_lines(
        layout, this,
        {"This wizard helps you convert multiple MySQL databases", "into MS Access format. Click 'Next' to continue."});
    add_lines(
        layout, this,
        {"WARNING: conversion productivity strongly depends", "on amount of available memory. It is recommended that",
         "you exit all programs before continue with the wizard."});
    layout->addStretch(1);
    add_lines(layout, this, {"Select 'Advanced mode' checkbox below", "to customize conversion settings."});
    advanced_ = add_check_box(layout, this, "&Advanced mode", 1201);
    connect(advanced_, &QCheckBox::clicked, this, [this] { on_advanced_clicked(); });
}

bool welcome_page::page_init() {
    TK_LOG(2, "welcome_page::page_init");
    set_bold_title_font(1337);
    advanced_->setChecked(driver_.settings().advanced);
    return true;
}

void welcome_page::on_advanced_clicked() { driver_.settings().advanced = invert_chbox(1201); }

int welcome_page::on_wizard_next() { return driver_.settings().advanced ? 103 : 119; }

void welcome_page::on_help() { wizard_shell::instance().display_help(1017); }

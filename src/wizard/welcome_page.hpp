// The first page (dialog 102): what the wizard does, and the choice of Advanced mode, which
// adds the page of advanced settings after this one.
#pragma once

#include "gui/wizard_page.hpp"

class QCheckBox;
class QLabel;
class mordel_convertor;

class welcome_page : public wizard_page {
public:
    static constexpr int dialog_id = 102;

    explicit welcome_page(mordel_convertor& driver);

    bool page_init() override;
    int on_wizard_next() override;
    void on_help() override;

private:
    void on_advanced_clicked();

    mordel_convertor& driver_;
    QLabel* title_;
    QCheckBox* advanced_;
};

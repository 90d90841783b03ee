// The MySQL connection (dialog 119): local or remote access, user and password, host and port.
// Next stores the settings and connects; Back stores them without connecting.
#pragma once

#include "gui/wizard_page.hpp"

class QLineEdit;
class QRadioButton;

// t_converter: the conversion driver, which holds the connection settings and connects.
template <class t_converter>
class sql_settings_page2 : public wizard_page {
public:
    static constexpr int dialog_id = 119;

    explicit sql_settings_page2(t_converter& driver);

    bool page_init() override;
    int on_wizard_next() override;
    int on_wizard_back() override;
    void on_help() override;

private:
    void on_local_clicked();
    void on_remote_clicked();
    void read_page();

    t_converter& driver_;
    QRadioButton* local_;
    QRadioButton* remote_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* host_;
    QLineEdit* port_;
};

class mordel_convertor;
extern template class sql_settings_page2<mordel_convertor>;
using sql_settings_page = sql_settings_page2<mordel_convertor>;

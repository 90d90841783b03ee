// The MySQL connection (dialog 119): local or remote access, user and password, host and port.
// Next stores the settings and connects; Back stores them without connecting.
#pragma once

#include <atomic>

#include "gui/wizard_page.hpp"

class QLabel;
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
    // While a connection is being made, Cancel (and Escape, and the close box) gives up the
    // attempt and keeps the page; otherwise it asks, as on every page.
    bool on_cancel() override;

    // Whether a connection is being made now.
    bool connecting() const { return connecting_; }

private:
    void on_local_clicked();
    void on_remote_clicked();
    void read_page();
    // What the page refuses before connecting (a remote host left empty, a port that is no
    // number); false when refused, with the message shown and the field focused.
    bool check_page();
    // Connects on a thread of its own while the window stays responsive.
    void connect_in_background();
    void set_connecting(bool on);

    t_converter& driver_;
    QRadioButton* local_;
    QRadioButton* remote_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* host_;
    QLineEdit* port_;
    QWidget* fields_;
    QLabel* status_;
    std::atomic<bool> cancel_{false};
    bool connecting_ = false;
};

class mordel_convertor;
extern template class sql_settings_page2<mordel_convertor>;
using sql_settings_page = sql_settings_page2<mordel_convertor>;

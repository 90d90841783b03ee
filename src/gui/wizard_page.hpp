// The base of every page of the wizard. The sheet's notifications become a fixed set of virtual
// operations (activation, leaving, Next, Back, Finish, Help, Cancel, the progress timer); small
// operations serve the page's own controls. The page id is the page's dialog number, and every
// control carries its identifier as its objectName ("1201"), which is how control() finds it.
#pragma once

#include <QWizardPage>

#include <string>

class QFont;

// Bits of set_wizard_buttons.
inline constexpr unsigned wizb_back = 1;
inline constexpr unsigned wizb_next = 2;
inline constexpr unsigned wizb_finish = 4;

// Results of on_wizard_next and on_wizard_back besides a dialog number to go to.
inline constexpr int wiz_default_page = 0;
inline constexpr int wiz_stay = -1;

// How a page sits in the sheet.
struct wizard_page_setup {
    int dialog_id = 0;
    std::string header_title;         // inner pages: "Step 1 of 4"
    std::string header_subtitle;      // inner pages: "Advanced Settings"
    bool hide_header = false;         // the first and last pages show the watermark instead
    bool has_help = true;             // the Help button is shown on this page
    unsigned activation_buttons = 0;  // wizb_* bits set at every activation
};

class wizard_page : public QWizardPage {
public:
    explicit wizard_page(wizard_page_setup setup, QWidget* parent = nullptr);
    // Leaves the sheet first when it is still in one.
    ~wizard_page() override;

    int dialog_id() const { return setup_.dialog_id; }
    const wizard_page_setup& setup() const { return setup_; }

    // Activation: true shows the page, false refuses it (the sheet goes on in the same direction).
    virtual bool page_init();
    // The page is about to be left by Next or Back: true allows it.
    virtual bool on_kill_active();
    // Finish pressed: true lets the wizard finish.
    virtual bool on_wizard_finish();
    // The Help button or F1: by default nothing.
    virtual void on_help();
    // Next pressed: wiz_default_page (next page in order), wiz_stay, or the dialog number to go to.
    virtual int on_wizard_next();
    // Back pressed: as for Next, the previous page in order for wiz_default_page.
    virtual int on_wizard_back();
    // Cancel or the sheet's close box: true lets the wizard close. By default asks
    // "Are you sure you want to exit the wizard?" with No as the default answer.
    virtual bool on_cancel();
    // A timer message the shell forwards to the current page (the progress timer's identifier is
    // wizard_shell::progress_timer_id). By default nothing.
    virtual void on_timer(int timer_id);

    // Asks the sheet for its Back / Next / Finish buttons. The request is queued, so a later
    // request made during the same activation wins over the activation's own.
    void set_wizard_buttons(unsigned bits);
    // Turns a plain check box over and returns its new state. The wizard's check boxes do not
    // toggle by themselves (plain_check_box); their click handlers call this. A control that is
    // not a check box, or refuses the state, is the g_wiz_pg line 108 assertion.
    bool invert_chbox(int control_id);
    // Enables or disables a control; an enabled one gets the keyboard focus, so of several
    // enabled in a row the last has it.
    void enable_ctrl(int control_id, bool enable);
    // Sets the page's bold title font on a control: the application's font, bold and a quarter
    // larger. The font is made on first use.
    void set_bold_title_font(int control_id);
    const QFont* bold_title_font() const;

    // The child control with that identifier, or null.
    QWidget* control(int control_id) const;
    template <class W>
    W* control_as(int control_id) const {
        return qobject_cast<W*>(control(control_id));
    }

    // Activation as the shell runs it: trace, activation buttons, first_show, page_init.
    // Returns 0 when the page is shown and -1 when page_init refused it.
    int activate();

private:
    wizard_page_setup setup_;
    QFont* title_font_ = nullptr;
};

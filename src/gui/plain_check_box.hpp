// A check box that does not toggle by itself: a click (or Space) only reports clicked(), and the
// page turns the box over with wizard_page::invert_chbox, as the wizard's pages do for all of
// their check boxes.
#pragma once

#include <QCheckBox>

class plain_check_box : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

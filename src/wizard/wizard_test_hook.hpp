// A hook for tests that start vkpwizard as a process (under xvfb-run): with the environment
// variable VKPWIZARD_TEST_HOOK set to 1, every message box is written to the standard output
// and answered with its default button, and the finish page, once shown, is written out and
// closed with Finish. The error dialog of a broken contract is written out and closed with OK.
// A drill for the end of the program on such a report: VKPWIZARD_TEST_ASSERT_TABLE names a
// table whose start raises an assertion on the worker. No user ever sets them; without
// VKPWIZARD_TEST_HOOK nothing of this runs.
#pragma once

#include <memory>
#include <string_view>

#include <QMessageBox>
#include <QPointer>

class QTimer;

class wizard_test_hook {
public:
    // Installs the hook when the environment asks for it.
    wizard_test_hook();
    ~wizard_test_hook();
    // Whether the drill asks for an assertion when this table starts (any thread).
    static bool fails_table(std::string_view table);
    wizard_test_hook(const wizard_test_hook&) = delete;
    wizard_test_hook& operator=(const wizard_test_hook&) = delete;

private:
    void tick();

    std::unique_ptr<QTimer> timer_;
    // The box answered last; a guarded pointer, since the next box may take its address.
    QPointer<QMessageBox> answered_;
    QPointer<QDialog> answered_report_;
    bool finished_ = false;
};

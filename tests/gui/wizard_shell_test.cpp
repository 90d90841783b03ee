#include <gtest/gtest.h>

#include "gui/wizard_shell.hpp"

TEST(wizard_shell, placeholder) {
    SUCCEED();
}

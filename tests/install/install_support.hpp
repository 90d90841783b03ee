// Which of the project's programs this build made (the wizard needs Qt, the others may come
// later), for the install and package tests.
#pragma once

#include <string>
#include <vector>

namespace vkp::test {

struct program_info {
    std::string name;
    bool wizard = false;  // packaged apart, with Qt
};

std::vector<program_info> built_programs();
std::vector<std::string> programs_not_built();
bool wizard_built();

}  // namespace vkp::test

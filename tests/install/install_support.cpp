#include "install_support.hpp"

namespace vkp::test {

namespace {

struct known_program {
    const char* name;
    bool built;
    bool wizard;
};

constexpr known_program known_programs[] = {
    {"VKPAGENT", VKP_HAVE_VKPAGENT != 0, false},
    {"mdbdump", VKP_HAVE_MDBDUMP != 0, false},
    {"mdb2mysql", VKP_HAVE_MDB2MYSQL != 0, false},
    {"vkpwizard", VKP_HAVE_VKPWIZARD != 0, true},
};

}  // namespace

std::vector<program_info> built_programs() {
    std::vector<program_info> out;
    for (const auto& p : known_programs)
        if (p.built) out.push_back({p.name, p.wizard});
    return out;
}

std::vector<std::string> programs_not_built() {
    std::vector<std::string> out;
    for (const auto& p : known_programs)
        if (!p.built) out.emplace_back(p.name);
    return out;
}

bool wizard_built() { return VKP_HAVE_VKPWIZARD != 0; }

}  // namespace vkp::test

// The installed programs: `cmake --install` into a temporary prefix puts each file where a Linux
// user looks for it, and the programs run from there, away from the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install_support.hpp"
#include "support/test_env.hpp"

namespace {

using vkp::test::run_command;
using vkp::test::scratch_dir;
using vkp::test::shell_quote;

// Installs the build tree into the folder; fails the test when cmake does.
void install_into(const scratch_dir& prefix) {
    auto r =
        run_command(shell_quote(VKP_CMAKE_COMMAND) + " --install " + shell_quote(vkp::test::binary_dir().string()) +
                    " --prefix " + shell_quote(prefix.path().string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
}

}  // namespace

TEST(Install, PutsEachFileWhereItBelongs) {
    scratch_dir prefix;
    ASSERT_NO_FATAL_FAILURE(install_into(prefix));
    for (const auto& program : vkp::test::built_programs()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / ("bin/" + program.name))) << program.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / ("share/man/man1/" + program.name + ".1")))
            << program.name;
    }
    for (const auto& program : vkp::test::programs_not_built()) {
        EXPECT_FALSE(std::filesystem::exists(prefix / ("bin/" + program))) << program;
        EXPECT_FALSE(std::filesystem::exists(prefix / ("share/man/man1/" + program + ".1"))) << program;
    }
    if (vkp::test::wizard_built() && std::filesystem::exists(vkp::test::source_dir() / "docs/vkpwizard.html")) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "bin/vkpwizard.html"));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "share/doc/vkp/NOTICE"));
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "share/doc/vkp/licenses/Apache-2.0.txt"));
}

TEST(Install, InstalledAgentPrintsItsUsageText) {
    scratch_dir prefix;
    ASSERT_NO_FATAL_FAILURE(install_into(prefix));
    // Settings go to the scratch folder, not to the user's.
    auto home = shell_quote((prefix / "home").string());
    auto r = run_command("env HOME=" + home + " XDG_CONFIG_HOME=" + home + " " +
                         shell_quote((prefix / "bin/VKPAGENT").string()) + " 2>&1");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("VKPAGENT version ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--profile="), std::string::npos) << r.out;
}

// The installed mdbdump prints a file Access made exactly as the one in the build tree does.
TEST(Install, InstalledMdbdumpReadsAnAccessMadeFile) {
    VKP_REQUIRE_SHARED(shared);
    auto fixture = shared / "fixtures/access/multitable-fk-indexTestV2000.mdb";
    if (!std::filesystem::exists(fixture)) GTEST_SKIP() << fixture << " is absent: fixture test skipped";
    scratch_dir prefix;
    ASSERT_NO_FATAL_FAILURE(install_into(prefix));
    auto installed = run_command(shell_quote((prefix / "bin/mdbdump").string()) + " " + shell_quote(fixture.string()));
    auto built =
        run_command(shell_quote((vkp::test::binary_dir() / "mdbdump").string()) + " " + shell_quote(fixture.string()));
    ASSERT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out.rfind("TABLE Table1 (rows 4)\n", 0), 0u) << installed.out;
    EXPECT_EQ(installed.out, built.out);
}

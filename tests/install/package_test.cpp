// The Debian packages CPack makes: what they hold (dpkg-deb -c) and the runtime packages they
// depend on (dpkg-deb -f), checked against the libraries the programs really load.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "install_support.hpp"
#include "support/test_env.hpp"

namespace {

using vkp::test::run_command;
using vkp::test::scratch_dir;
using vkp::test::shell_quote;

// Runs the path through shell_quote so it can be spliced into the command lines below as a single
// argument.
std::string q(const std::filesystem::path& p) { return shell_quote(p.string()); }

// Splits command output into its non-empty lines as a set, which drops duplicates and order; empty
// output gives an empty set.
std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.insert(line);
    return out;
}

// "a, b (>= 1), c | d" -> {a, b, c, d}
std::set<std::string> package_names(const std::string& depends) {
    std::set<std::string> out;
    std::string name;
    bool in_version = false;
    // The appended comma flushes the last name. Characters inside parentheses are skipped as
    // version text, and both ',' and '|' end a name, so alternatives count too: "b (>= 1)"
    // collects "b", skips " (>= 1)", and the final ',' inserts "b".
    for (char c : depends + ",") {
        if (c == '(') in_version = true;
        else if (c == ')') in_version = false;
        else if (!in_version && (c == ',' || c == '|')) {
            if (!name.empty()) out.insert(name);
            name.clear();
        } else if (!in_version && c != ' ' && c != '\n') {
            name += c;
        }
    }
    return out;
}

std::string field(const std::filesystem::path& deb, const std::string& name) {
    auto r = run_command("dpkg-deb -f " + q(deb) + " " + name);
    EXPECT_EQ(r.status, 0) << deb;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

// The paths in the package, without the leading "." ("/usr/bin/VKPAGENT").
std::set<std::string> contents(const std::filesystem::path& deb) {
    // The sixth column of the listing is the path, such as "./usr/bin/x", and sed drops its
    // leading dot.
    auto r = run_command("dpkg-deb -c " + q(deb) + " | awk '{print $6}' | sed 's/^\\.//'");
    EXPECT_EQ(r.status, 0) << deb;
    return lines_of(r.out);
}

// The Debian packages that hold the shared libraries a program names as needed.
std::set<std::string> library_packages(const std::filesystem::path& program) {
    // Each NEEDED entry from readelf is resolved through ldd, and dpkg -S names the package that
    // owns it. The lookup is retried on the realpath when the loaded path is a link no package
    // owns. Output such as "pkg:arch: /path" is cut at the first ':' or ','. MISSING: and UNOWNED:
    // lines stay in the set, so they fail the Depends check.
    std::string script =
        "p=" + q(program) +
        "; for so in $(readelf -d \"$p\" | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'); do"
        "  path=$(ldd \"$p\" | awk -v so=\"$so\" '$1 == so { print $3 }');"
        "  [ -n \"$path\" ] || { echo \"MISSING:$so\"; continue; };"
        "  (dpkg -S \"$path\" 2>/dev/null || dpkg -S \"$(realpath \"$path\")\" 2>/dev/null || echo \"UNOWNED:$so\")"
        "    | head -1 | sed 's/[:,].*//';"
        " done";
    auto r = run_command(script);
    EXPECT_EQ(r.status, 0) << program;
    return lines_of(r.out);
}

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs cpack from the build tree once per test, writing the packages into a fresh scratch
        // directory. Stderr is merged so a failure prints everything cpack said.
        auto r = run_command("cd " + q(vkp::test::binary_dir()) + " && " + shell_quote(VKP_CPACK_COMMAND) +
                             " -G DEB -B " + q(out_.path()) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // The one package file whose name starts with the package name and a '_'.
    std::filesystem::path deb(const std::string& package) {
        std::filesystem::path found;
        for (const auto& entry : std::filesystem::directory_iterator(out_.path())) {
            auto name = entry.path().filename().string();
            // Matching on "vkp_" keeps deb("vkp") from picking up "vkp-wizard_….deb". If several
            // files match, the last one iterated wins.
            if (name.rfind(package + "_", 0) == 0 && entry.path().extension() == ".deb") found = entry.path();
        }
        EXPECT_FALSE(found.empty()) << "no package " << package << " in " << out_.path();
        return found;
    }
    scratch_dir out_;
};

}  // namespace

TEST_F(Package, ConsolePackageHoldsTheProgramsAndNeedsNoQt) {
    auto file = deb("vkp");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(field(file, "Package"), "vkp");
    auto files = contents(file);
    for (const auto& program : vkp::test::built_programs()) {
        // Wizard programs ship in vkp-wizard, so the console package must hold neither their
        // binary nor their man page.
        bool here = !program.wizard;
        EXPECT_EQ(files.count("/usr/bin/" + program.name), here ? 1u : 0u) << program.name;
        EXPECT_EQ(files.count("/usr/share/man/man1/" + program.name + ".1"), here ? 1u : 0u) << program.name;
    }
    EXPECT_EQ(files.count("/usr/share/doc/vkp/NOTICE"), 1u);
    EXPECT_EQ(files.count("/usr/share/doc/vkp/licenses/Apache-2.0.txt"), 1u);
    // Every path in the package must lie under /usr/.
    for (const auto& path : files) EXPECT_EQ(path.rfind("/usr/", 0), 0u) << path;

    auto depends = package_names(field(file, "Depends"));
    for (const char* library : {"libmariadb3", "libicu72", "libboost-regex1.74.0"})
        EXPECT_EQ(depends.count(library), 1u) << library;
    // This is a substring check: any dependency name containing "qt" fails.
    for (const auto& name : depends) EXPECT_EQ(name.find("qt"), std::string::npos) << name;
}

// Every shared library a packaged program loads comes from a package named in Depends.
TEST_F(Package, DependsCoversEveryLibraryTheProgramsLoad) {
    if (VKP_SANITIZED) GTEST_SKIP() << "a sanitizer build loads the sanitizers' runtime, which no package ships";
    for (const auto& program : vkp::test::built_programs()) {
        // Each program is checked against the Depends of the package that ships it.
        auto file = deb(program.wizard ? "vkp-wizard" : "vkp");
        ASSERT_FALSE(file.empty());
        auto depends = package_names(field(file, "Depends"));
        for (const auto& package : library_packages(vkp::test::binary_dir() / program.name))
            EXPECT_EQ(depends.count(package), 1u) << program.name << " loads a library of " << package;
    }
}

TEST_F(Package, WizardHasAPackageOfItsOwn) {
    if (!vkp::test::wizard_built()) GTEST_SKIP() << "the wizard is not built here (no Qt 6)";
    auto file = deb("vkp-wizard");
    ASSERT_FALSE(file.empty());
    auto files = contents(file);
    EXPECT_EQ(files.count("/usr/bin/vkpwizard"), 1u);
    EXPECT_EQ(files.count("/usr/share/man/man1/vkpwizard.1"), 1u);
    // The HTML help is expected only when the source tree has it.
    if (std::filesystem::exists(vkp::test::source_dir() / "docs/vkpwizard.html")) {
        EXPECT_EQ(files.count("/usr/bin/vkpwizard.html"), 1u);
    }
    auto depends = package_names(field(file, "Depends"));
    EXPECT_EQ(depends.count("libqt6widgets6"), 1u);
    // The wizard package must pull in the console package vkp.
    EXPECT_EQ(depends.count("vkp"), 1u);
}

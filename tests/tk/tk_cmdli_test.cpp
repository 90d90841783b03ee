#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/agent_options.hpp"
#include "support/assertion_text.hpp"
#include "tk/tk_cmdli.hpp"
#include "tk/tk_exception.hpp"

namespace {

using vkp::test::assertion_text;

struct parsed {
    std::vector<std::pair<int, std::string>> items;
    std::vector<std::string> unrecognised;
};

parsed walk(std::vector<const char*> args) {
    args.insert(args.begin(), "VKPAGENT");
    tk_cmdli cl(static_cast<int>(args.size()), args.data(), agent_options);
    parsed out;
    for (; cl.has_more(); cl.next()) out.items.emplace_back(cl.id(), cl.value());
    out.unrecognised = cl.unrecognised();
    return out;
}

}  // namespace

TEST(tk_cmdli, classifies_against_the_agent_table) {
    struct {
        const char* arg;
        int id;
        const char* value;
    } cases[] = {
        {"--profile=/tmp/a.vkp", 3, "/tmp/a.vkp"},
        {"--logfile=run.log", 0, "run.log"},
        {"--logfile=", 0, ""},
        {"--silent", 2, ""},
        {"--silentXYZ", 2, "XYZ"},
        {"--logfile", -1, "--logfile"},
        {"-silent", -1, "-silent"},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        const parsed p = walk({c.arg});
        ASSERT_EQ(p.items.size(), 1u) << c.arg;
        EXPECT_EQ(p.items[0].first, c.id) << c.arg;
        EXPECT_EQ(p.items[0].second, c.value) << c.arg;
        EXPECT_EQ(p.unrecognised.size(), c.id == -1 ? 1u : 0u) << c.arg;
    }
}

TEST(tk_cmdli, unrecognised_argument_does_not_stop_the_walk) {
    const parsed p = walk({"--silent", "bogus", "--profile=x"});
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[1].first, -1);
    EXPECT_EQ(p.items[2].first, 3);
    EXPECT_EQ(p.unrecognised, std::vector<std::string>{"bogus"});
}

TEST(tk_cmdli, empty_command_line_has_nothing_and_accessors_assert) {
    const char* argv[] = {"VKPAGENT"};
    tk_cmdli cl(1, argv, agent_options);
    EXPECT_FALSE(cl.has_more());
    auto text = [](const char* source, int line) { return std::string(tk_mail_assertion(source, line).what()); };
    EXPECT_EQ(assertion_text([&] { cl.next(); }), text("tk_cmdli", 60));
    EXPECT_EQ(assertion_text([&] { cl.id(); }), text("tk_cmdli.hpp", 133));
    EXPECT_EQ(assertion_text([&] { cl.value(); }), text("tk_cmdli.hpp", 147));
}

TEST(tk_cmdli, at_most_twenty_unrecognised) {
    std::vector<const char*> args(20, "x");
    EXPECT_EQ(walk(args).unrecognised.size(), 20u);
    args.push_back("y");
    try {
        walk(args);
        FAIL() << "no assertion";
    } catch (const tk_mail_assertion& e) {
        EXPECT_STREQ(e.what(), tk_mail_assertion("tk_cmdli.hpp", 29).what());
    }
}

TEST(tk_cmdli, usage_text_is_exact) {
    EXPECT_EQ(std::string(agent_usage_text),
              "VKPAGENT version 1.3\n"
              "Usage: VKPAGENT.EXE OPTIONS\n\n"
              "   --logfile=...  path to the file where execution trace will be written\n"
              "   --profile=...  path to the file to load conversion settings from\n"
              "   --silent       disable program output\n"
              "   --verbose      also log each step: what was left out or changed, and why\n"
              "   --jobs=N       convert up to N databases of the profile at once (default 1)\n"
              "   --database=... convert only this source database of the profile\n");
}

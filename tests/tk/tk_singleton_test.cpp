/*
 * Tests tk_singleton, a CRTP base that records the one live instance of its derived class and
 * hands it out through static accessors.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tk/tk_exception.hpp"
#include "tk/tk_singleton.hpp"

namespace {

// value gives the tests something to read back through instance().
struct only_one : tk_singleton<only_one> {
    int value = 7;
};

// Expected report text for a site: the fixed prefix plus the code built from the site's source and
// line.
std::string code_of(tk_site site) {
    return "Internal error: \ncode=" + tk_assertion_code(tk_site_info(site).source, tk_site_info(site).line);
}

template <class F>
std::string assertion_text(F&& f) {
    try {
        f();
    } catch (const tk_mail_assertion& e) {
        return e.what();
    }
    return "no assertion";
}

}  // namespace

// With no instance, instance() and get_instance() each raise the assertion of their own site,
// while instance_if_any() returns null.
TEST(tk_singleton, fetching_without_instance_names_each_accessors_line) {
    ASSERT_FALSE(only_one::exists());
    EXPECT_EQ(assertion_text([] { only_one::instance(); }), code_of(tk_site::tk_singl_58));
    EXPECT_EQ(assertion_text([] { only_one::get_instance(); }), code_of(tk_site::tk_singl_65));
    EXPECT_EQ(only_one::instance_if_any(), nullptr);
}

// A second construction throws from its constructor and the first stays registered. Once the first
// is destroyed, exists() is false.
TEST(tk_singleton, second_instance_is_refused_and_first_stays_registered) {
    std::optional<only_one> first(std::in_place);
    EXPECT_EQ(&only_one::instance(), &*first);
    EXPECT_EQ(assertion_text([] { only_one second; }), code_of(tk_site::tk_singl_35));
    EXPECT_EQ(&only_one::get_instance(), &*first);
    first.reset();
    EXPECT_FALSE(only_one::exists());
    only_one again;  // the pointer was cleared, so a new instance is accepted
    EXPECT_EQ(only_one::instance().value, 7);
}

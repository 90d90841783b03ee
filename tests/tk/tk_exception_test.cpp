#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "tk/tk_exception.hpp"
#include "tk/tk_sites.hpp"

TEST(tk_exception, empty_message_becomes_unknown_exception) {
    EXPECT_STREQ(tk_exception().what(), "Unknown exception");
    EXPECT_STREQ(tk_exception(std::string()).what(), "Unknown exception");
    EXPECT_STREQ(tk_exception(static_cast<const char*>(nullptr)).what(), "Unknown exception");
    EXPECT_STREQ(tk_exception("Profile does not exist.").what(), "Profile does not exist.");
}

TEST(tk_exception, copy_keeps_message) {
    const tk_exception original("disk full");
    const tk_exception copy = original;
    EXPECT_STREQ(copy.what(), "disk full");
}

TEST(tk_exception, ex_takes_the_text_of_errno) {
    errno = ENOENT;
    EXPECT_STREQ(tk_exception_ex().what(), "No such file or directory");
    errno = 0;
    EXPECT_STREQ(tk_exception_ex().what(), "Unknown exception");
}

TEST(tk_mail_assertion, encodes_location_as_lowercase_hex) {
    // "abc" + '\' + "7" -> 61 62 63 5c 37
    EXPECT_STREQ(tk_mail_assertion("abc", 7).what(), "Internal error: \ncode=6162635c37");
    EXPECT_EQ(tk_assertion_code("tk_singl", 35), "746b5f73696e676c5c3335");
}

TEST(tk_mail_assertion, is_caught_as_tk_exception) {
    try {
        tk_assert_fail(tk_site::ole_ptr_94);
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_NE(dynamic_cast<const tk_mail_assertion*>(&e), nullptr);
        EXPECT_EQ(e.message(), "Internal error: \ncode=" + tk_assertion_code("ole_ptr", 94));
    }
}

TEST(tk_sites, every_site_has_its_own_location_code) {
    std::set<std::string> codes;
    for (const tk_site_location& site : tk_site_table)
        EXPECT_TRUE(codes.insert(tk_assertion_code(site.source, site.line)).second) << site.id;
    EXPECT_EQ(tk_site_info(tk_site::tk_cmdli_hpp_29).source, std::string("tk_cmdli.hpp"));
    EXPECT_EQ(tk_site_info(tk_site::vkp_shel_778).line, 778);
}

TEST(tk_sites, assert_macro_raises_only_on_false) {
    EXPECT_NO_THROW(TK_ASSERT(true, sql_db_98));
    EXPECT_THROW(TK_ASSERT(false, sql_db_98), tk_mail_assertion);
}

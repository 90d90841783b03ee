/*
 * Tests tk_regk, a registry key backed by one REGEDIT4 text file at the path config_home gives. A
 * key must be created under a root first. After that, exchange_text, exchange_dword and
 * exchange_bool either load a value into the caller's variable or store it into the file, and
 * return whether that worked. The tests fix which stored types each load accepts, and that a store
 * rewrites only its own lines and leaves the file readable by its owner only. They also cover how
 * a file that is not a registry is set aside, and which misuse raises an assertion.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/assertion_text.hpp"
#include "support/config_home.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_regk.hpp"

namespace {

using vkp::test::assertion_text;
using vkp::test::config_home;

// Header of the key every test opens, with the bare "\n" endings the store writes.
const std::string key_header = "[HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO]\n";

}  // namespace

// The registry file path is the very file config_home points at.
TEST(tk_regk, file_lives_in_the_configuration_folder) {
    config_home home;
    EXPECT_EQ(tk_registry_file_path(), home.file().string());
}

// exchange_text loads sz, expand and multi values: expand comes back unexpanded, multi gives only
// its first string, and a zero-size value is refused. exchange_dword loads only a full dword, so
// the two-byte hex(4) fails. A failed load leaves the caller's variable unchanged.
TEST(tk_regk, load_rules_by_type_and_size) {
    config_home home;
    home.write("REGEDIT4\n\n" + key_header +
               "\"sz\"=\"text\"\n"
               "\"empty sz\"=\"\"\n"
               "\"expand\"=hex(2):25,41,25,00\n"
               "\"multi\"=hex(7):61,00,62,00,00\n"
               "\"zero size\"=hex(1):\n"
               "\"dword\"=dword:0000002a\n"
               "\"short\"=hex(4):01,00\n"
               "\"binary\"=hex:01,02,03,04\n");
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    ASSERT_EQ(key.create(tk_hkey_current_user), 0);
    struct {
        const char* name;
        bool text_ok;
        const char* text;
        bool dword_ok;
        std::uint32_t number;
    } cases[] = {
        {"sz", true, "text", false, 0}, {"empty sz", true, "", false, 0},   {"expand", true, "%A%", false, 0},
        {"multi", true, "a", false, 0}, {"zero size", false, "", false, 0}, {"dword", false, "", true, 42},
        {"short", false, "", false, 0}, {"binary", false, "", false, 0},    {"missing", false, "", false, 0},
    };
    for (const auto& c : cases) {
        std::string text = "unchanged";
        std::uint32_t number = 99;
        EXPECT_EQ(key.exchange_text(c.name, text, tk_regk::load), c.text_ok) << c.name;
        EXPECT_EQ(text, c.text_ok ? c.text : "unchanged") << c.name;
        EXPECT_EQ(key.exchange_dword(c.name, number, tk_regk::load), c.dword_ok) << c.name;
        EXPECT_EQ(number, c.dword_ok ? c.number : 99u) << c.name;
    }
    // exchange_bool reads the dword 42 and loads it as true.
    bool flag = false;
    EXPECT_TRUE(key.exchange_bool("dword", flag, tk_regk::load));
    EXPECT_TRUE(flag);
}

// Storing a bool overwrites the earlier text value in place with dword 1, and a new text value
// goes after the key's last line. The other key, the comment and the unknown hex(b) line come
// through byte for byte.
TEST(tk_regk, store_keeps_what_it_does_not_know) {
    config_home home;
    const std::string original = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"y\"\n\n" + key_header +
                                 "; a comment\n\"future\"=hex(b):01,02,03,04,05,06,07,08\n\"silent\"=\"yes\"\n";
    home.write(original);
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    ASSERT_EQ(key.create(tk_hkey_current_user), 0);
    bool silent = true;
    std::string path = "/tmp/a b.log";
    EXPECT_TRUE(key.exchange_bool("silent", silent, tk_regk::store));
    EXPECT_TRUE(key.exchange_text("logfile path", path, tk_regk::store));
    EXPECT_EQ(home.read(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"y\"\n\n" + key_header +
                               "; a comment\n\"future\"=hex(b):01,02,03,04,05,06,07,08\n\"silent\"=dword:00000001\n"
                               "\"logfile path\"=\"/tmp/a b.log\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(home.file().c_str(), &st), 0);
    // The rewritten file grants read and write to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // no temporary file is left behind
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.file().parent_path()))
        files += e.path().filename() != "registry.reg.lock";
    EXPECT_EQ(files, 1u);
}

// A file without the REGEDIT4 header fails to load, yet a store succeeds. The old bytes are kept
// unchanged in a file whose name ends in ".unreadable-1", and a later load reads the fresh file.
TEST(tk_regk, file_that_is_not_a_registry_is_kept_aside) {
    config_home home;
    home.write(
        "\x7f"
        "ELF binary junk\n\"silent\"=dword:00000001\n");
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    ASSERT_EQ(key.create(tk_hkey_current_user), 0);
    std::uint32_t n = 5;
    EXPECT_FALSE(key.exchange_dword("silent", n, tk_regk::load));
    EXPECT_TRUE(key.exchange_dword("silent", n, tk_regk::store));
    EXPECT_TRUE(key.exchange_dword("silent", n, tk_regk::load));
    std::ifstream aside(home.file().string() + ".unreadable-1", std::ios::binary);
    std::stringstream s;
    s << aside.rdbuf();
    EXPECT_EQ(s.str(),
              "\x7f"
              "ELF binary junk\n\"silent\"=dword:00000001\n");
}

// When a directory occupies the path, load and store both fail and the directory stays.
TEST(tk_regk, unreadable_file_is_never_replaced) {
    config_home home;
    std::filesystem::create_directories(home.file());  // a directory where the file should be
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    ASSERT_EQ(key.create(tk_hkey_current_user), 0);
    std::uint32_t n = 1;
    EXPECT_FALSE(key.exchange_dword("silent", n, tk_regk::load));
    EXPECT_FALSE(key.exchange_dword("silent", n, tk_regk::store));
    EXPECT_TRUE(std::filesystem::is_directory(home.file()));
}

// Before create, loads return false. A store, write_text with or without text, and create with
// tk_hkey_none each raise the tk_regk assertion report for its own line. After create and close,
// loads fail again, and no file is ever written.
TEST(tk_regk, closed_key_reads_nothing_and_write_contracts_assert) {
    config_home home;
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    std::string text = "t";
    std::uint32_t n = 0;
    EXPECT_FALSE(key.exchange_text("a", text, tk_regk::load));
    EXPECT_FALSE(key.exchange_dword("a", n, tk_regk::load));
    auto code = [](int line) { return std::string(tk_mail_assertion("tk_regk", line).what()); };
    EXPECT_EQ(assertion_text([&] { key.exchange_dword("a", n, tk_regk::store); }), code(123));
    EXPECT_EQ(assertion_text([&] { key.write_text("a", "x"); }), code(131));
    EXPECT_EQ(assertion_text([&] { key.write_text("a", nullptr); }), code(130));
    EXPECT_EQ(assertion_text([&] { key.create(tk_hkey_none); }), code(64));
    ASSERT_EQ(key.create(tk_hkey_current_user), 0);
    key.close();
    EXPECT_FALSE(key.exchange_text("a", text, tk_regk::load));
    EXPECT_FALSE(std::filesystem::exists(home.file()));
}

// A key created with tk_key_read refuses a store and creates no file.
TEST(tk_regk, read_only_key_does_not_write) {
    config_home home;
    tk_regk key("Software\\Quenlor\\Varnook PRO");
    ASSERT_EQ(key.create(tk_hkey_current_user, 0, tk_key_read), 0);
    std::uint32_t n = 1;
    EXPECT_FALSE(key.exchange_dword("a", n, tk_regk::store));
    EXPECT_FALSE(std::filesystem::exists(home.file()));
}

/*
 * Tests saving and loading the converter settings as a REGEDIT4-style text under a config_home
 * opened by each test. The text has one quoted value per line below a fixed key line. serialize
 * takes load or store and returns whether it succeeded. A load with nothing saved leaves the
 * defaults. Values of the wrong type are skipped on load, the next store writes them correctly,
 * and unknown entries survive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/converter_settings.hpp"
#include "support/config_home.hpp"

namespace {

using vkp::test::config_home;

// Each saved text starts with REGEDIT4, a blank line and this key line. Paths are quoted strings;
// flags are dword:00000000 or dword:00000001.
const char* key_header = "[HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO]\n";

}  // namespace

TEST(converter_settings, first_start_gives_defaults) {
    config_home home;
    converter_settings s;
    EXPECT_FALSE(s.serialize(converter_settings::load));  // nothing saved yet
    EXPECT_EQ(s.logfile_path, "");
    EXPECT_EQ(s.profile_path, "");
    EXPECT_FALSE(s.logfile);
    EXPECT_FALSE(s.profile);
    EXPECT_FALSE(s.silent);
    // advanced is the only flag that starts as true.
    EXPECT_TRUE(s.advanced);
}

TEST(converter_settings, store_then_load_round_trips) {
    config_home home;
    {
        converter_settings s;
        s.logfile_path = "/var/log/run 1.log";
        s.profile_path = "/home/ann/shop.vkp";
        s.logfile = true;
        s.silent = true;
        s.advanced = false;
        s.verbose = true;
        EXPECT_TRUE(s.serialize(converter_settings::store));
    }
    EXPECT_EQ(home.read(), std::string("REGEDIT4\n\n") + key_header +
                               "\"logfile path\"=\"/var/log/run 1.log\"\n"
                               "\"profile path\"=\"/home/ann/shop.vkp\"\n"
                               "\"logfile\"=dword:00000001\n"
                               "\"profile\"=dword:00000000\n"
                               "\"silent\"=dword:00000001\n"
                               "\"advanced\"=dword:00000000\n"
                               "\"verbose\"=dword:00000001\n");
    converter_settings s;
    // Set before the load, so the saved 0 must overwrite it.
    s.profile = true;  // loading replaces every flag
    EXPECT_TRUE(s.serialize(converter_settings::load));
    EXPECT_EQ(s.logfile_path, "/var/log/run 1.log");
    EXPECT_EQ(s.profile_path, "/home/ann/shop.vkp");
    EXPECT_TRUE(s.logfile);
    EXPECT_FALSE(s.profile);
    EXPECT_TRUE(s.silent);
    EXPECT_FALSE(s.advanced);
    EXPECT_TRUE(s.verbose);
}

TEST(converter_settings, value_of_wrong_type_keeps_default_and_is_overwritten) {
    config_home home;
    // silent is a string, advanced a non-dword hex value and logfile path a dword. Each has the
    // wrong type, so load returns false and keeps the object's own value.
    home.write(std::string("REGEDIT4\n\n") + key_header +
               "\"silent\"=\"1\"\n\"advanced\"=hex(4):00,00\n\"logfile path\"=dword:00000001\n\"other\"=\"kept\"\n");
    converter_settings s;
    s.logfile_path = "keep me";
    EXPECT_FALSE(s.serialize(converter_settings::load));
    EXPECT_FALSE(s.silent);
    EXPECT_TRUE(s.advanced);
    EXPECT_EQ(s.logfile_path, "keep me");
    s.silent = true;
    // The store writes those entries with proper types and keeps the unknown other line.
    EXPECT_TRUE(s.serialize(converter_settings::store));
    converter_settings again;
    EXPECT_TRUE(again.serialize(converter_settings::load));
    EXPECT_TRUE(again.silent);
    EXPECT_NE(home.read().find("\"other\"=\"kept\""), std::string::npos);
}

TEST(converter_settings, folder_that_cannot_be_made_fails_the_store) {
    config_home home;
    const char* saved_home = std::getenv("HOME");
    const std::string home_value = saved_home ? saved_home : "";
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/proc/no-such-home", 1);
    converter_settings s;
    s.silent = true;
    EXPECT_FALSE(s.serialize(converter_settings::store));
    EXPECT_TRUE(s.silent);
    // The failed load still resets silent, so a load applies the defaults before reading.
    EXPECT_FALSE(s.serialize(converter_settings::load));  // nothing readable: the defaults
    EXPECT_FALSE(s.silent);
    EXPECT_TRUE(s.advanced);
    // HOME is restored, or removed if it was unset, so later tests see the environment they
    // started with.
    if (saved_home) ::setenv("HOME", home_value.c_str(), 1);
    else ::unsetenv("HOME");
}

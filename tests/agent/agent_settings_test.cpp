// The settings an agent run leaves for the next run (the per-user registry file).
#include "agent_fixture.hpp"

namespace vkp::test {
namespace {

using AgentSettings = agent_test;

// After a run with "--silent" the saved silent flag is set, with the paths of the run; the next
// run starts with silent cleared again and prints its lines; a run with neither "--profile="
// nor a profile saved before stops at the profile check, one after such a run passes it.
TEST_F(AgentSettings, SavedAfterASilentRunAndReadByTheNext) {
    REQUIRE_SERVER();
    std::string db = create_database("settings", "CREATE TABLE t (id INT PRIMARY KEY);");
    auto profile = write_profile("s.vkp", connection(), {{db, (dir() / "s.mdb").string()}});
    auto log = dir() / "s.log";

    child_result first = run_agent({"--logfile=" + log.string()});
    EXPECT_EQ(first.err, "You should specify profile to load conversion settings from\n");

    child_result silent = run_agent({"--profile=" + profile.string(), "--logfile=" + log.string(), "--silent"});
    EXPECT_EQ(silent.exit_code, 0);
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, "");
    std::string saved = read_file(registry_file(config_home()));
    EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"silent\"=dword:00000001"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"profile\"=dword:00000001"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"logfile\"=dword:00000001"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"profile path\"=\"" + profile.string() + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"logfile path\"=\"" + log.string() + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"advanced\"=dword:00000001"), std::string::npos) << saved;

    child_result loud = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(loud.exit_code, 0);
    EXPECT_EQ(split_summary(loud.out).body,
              "Converting database " + db + " (1 tables)\nConverting table t (0 records)\n");
    saved = read_file(registry_file(config_home()));
    EXPECT_NE(saved.find("\"silent\"=dword:00000000"), std::string::npos) << saved;

    // The saved profile setting passes the check although this run names no profile: the list
    // is then empty and the connection settings are the defaults, so the connection fails.
    child_result saved_profile = run_agent({"--logfile=" + log.string()});
    EXPECT_EQ(saved_profile.exit_code, 255);
    EXPECT_EQ(saved_profile.err.find("You should specify profile"), std::string::npos) << saved_profile.err;
}

}  // namespace
}  // namespace vkp::test

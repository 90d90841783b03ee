// The agent's command line, fatal messages and exit codes, run as a child process. These cases
// end before the conversion, so most need no server.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "agent_fixture.hpp"

namespace vkp::test {
namespace {

const std::string usage =
    "VKPAGENT version 1.3\n"
    "Usage: VKPAGENT.EXE OPTIONS\n\n"
    "   --logfile=...  path to the file where execution trace will be written\n"
    "   --profile=...  path to the file to load conversion settings from\n"
    "   --silent       disable program output\n"
    "   --verbose      also log each step: what was left out or changed, and why\n"
    "   --jobs=N       convert up to N databases of the profile at once (default 1)\n"
    "   --database=... convert only this source database of the profile\n\n";
const std::string format_message =
    "The specified profile does not comply with Varnook Pro format.\r\nPlease select another one.\n";
// The format message with the line saying what is wrong.
std::string with_problem(const std::string& problem) {
    return format_message.substr(0, format_message.size() - 1) + "\n" + problem + "\n";
}
const std::string no_profile_message = "Profile does not exist.\r\nPlease verify the correct file name was given.\n";

// A TCP port on 127.0.0.1 where nothing listens.
unsigned closed_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

using AgentCommandLine = agent_test;

TEST_F(AgentCommandLine, UsageForNoOptionsOrAnUnknownOne) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--bogus"}, {"--logfile"}, {"--silent", "-x"}}) {
        child_result r = run_agent(args);
        EXPECT_EQ(r.exit_code, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, usage) << ::testing::PrintToString(args);  // printed although silent
        EXPECT_EQ(r.out, "");
    }
}

// Options before and after an unrecognised argument are still acted on: the log is switched
// on and receives the usage text, its line ends CR LF like every line of the log.
TEST_F(AgentCommandLine, UnknownOptionStillActsOnTheOthers) {
    auto log = dir() / "run.log";
    child_result r = run_agent({"--bogus", "--logfile=" + log.string()});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, usage);
    std::string crlf_usage;
    for (char c : usage) crlf_usage += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read_file(log), crlf_usage.substr(0, crlf_usage.size() - 2) + "\r\n");
}

TEST_F(AgentCommandLine, FatalMessages) {
    auto bad = dir() / "bad.vkp";
    write_file(bad, "host=x\r\n[MySQL settings]\r\n");
    auto unknown_first = dir() / "first.vkp";
    write_file(unknown_first, "[Connection]\r\nhost=x\r\n[MySQL settings]\r\nhost=y\r\n");
    auto bad_flag = dir() / "flag.vkp";
    write_file(bad_flag,
               "[MySQL settings]\r\nhost=h\r\n\r\n[database 1]\r\nsrc=a\r\ndest=/tmp/a.mdb\r\nskip_idx=1\r\n");
    auto empty = dir() / "empty.vkp";
    write_file(empty, "");
    const std::vector<profile_item> one = {{"db", (dir() / "db.mdb").string()}};
    auto port_zero = write_profile("port0.vkp", {"127.0.0.1", "0", "u", "p"}, one);
    auto port_text = write_profile("porttext.vkp", {"127.0.0.1", "http", "u", "p"}, one);
    auto port_big = write_profile("portbig.vkp", {"127.0.0.1", "70000", "u", "p"}, one);
    auto port_tail = write_profile("porttail.vkp", {"127.0.0.1", "33061x", "u", "p"}, one);
    auto port_float = write_profile("portfloat.vkp", {"127.0.0.1", "3.3061e4", "u", "p"}, one);
    const std::string refused_port = std::to_string(closed_port());
    auto refused = write_profile("refused.vkp", {"127.0.0.1", refused_port, "u", "p"}, one);
    auto no_database = write_profile("nodb.vkp", {"127.0.0.1", "3306", "u", "p"}, {});
    auto bad_line = dir() / "badline.vkp";
    write_file(bad_line, "[MySQL settings]\r\nhost=h\r\n\r\n[database 1]\r\nsrc=a\r\npass secret\r\n");

    struct {
        std::vector<std::string> args;
        std::string err;  // exact, or the beginning when it ends in "..."
    } cases[] = {
        {{"--profile=" + (dir() / "missing.vkp").string()}, no_profile_message},
        {{"--profile=" + bad.string()}, with_problem("Line 1 comes before the first [section].")},
        {{"--profile=" + unknown_first.string()},
         with_problem("Line 1: the section [Connection] is not one of a profile.")},
        {{"--profile=" + bad_flag.string()}, with_problem("Line 7: skip_idx must be yes or no.")},
        {{"--profile=" + empty.string()}, with_problem("The file has no [MySQL settings] section.")},
        {{"--profile=" + bad_line.string()}, with_problem("Line 6 is not a key=value line.")},
        {{"--profile=" + no_database.string()},
         "The profile names no database to convert: it has no [database N] section.\nProfile: " + no_database.string() +
             "\n"},
        {{"--logfile=" + (dir() / "run.log").string()},
         "You should specify profile to load conversion settings from\n"},
        {{"--profile="}, with_problem("The file cannot be read.")},
        {{"--logfile=" + (dir() / "no" / "such" / "run.log").string()},
         "Logfile path does not exist.\nPlease verify the correct path was given.\n"},
        {{"--profile=" + port_zero.string()}, "Invalid port number: 0\n"},
        {{"--profile=" + port_text.string()}, "Invalid port number: http\n"},
        {{"--profile=" + port_big.string()}, "Invalid port number: 70000\n"},
        {{"--profile=" + port_tail.string()}, "Invalid port number: 33061x\n"},
        {{"--profile=" + port_float.string()}, "Invalid port number: 3.3061e4\n"},
        {{"--profile=" + refused.string()}, "Can't connect to ..."},
    };
    for (const auto& c : cases) {
        child_result r = run_agent(c.args);
        EXPECT_EQ(r.exit_code, 255) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0)
            EXPECT_EQ(r.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3)) << r.err;
        else EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    }
    // A failed connection names the server it tried.
    child_result r = run_agent({"--profile=" + refused.string()});
    EXPECT_TRUE(r.err.ends_with("\nServer: 127.0.0.1:" + refused_port + "\n")) << r.err;
}

// Two sections naming one source database: the first (in section-name order) is converted, the
// other named in the output before anything else happens.
TEST_F(AgentCommandLine, DuplicateSourceDatabaseIsNamed) {
    auto profile = write_profile("dup.vkp", {"127.0.0.1", std::to_string(closed_port()), "u", "p"},
                                 {{"shop", "/data/a.mdb"}, {"shop", "/data/b.mdb"}});
    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.out,
              "The profile names the database shop twice: [database 2] (line 13, dest=/data/b.mdb) is ignored, "
              "[database 1] is converted.\n");
    EXPECT_EQ(r.exit_code, 255) << "then the connection fails";
}

// "--silent" before a failing "--profile=": nothing printed, exit code -1, the text in the log.
TEST_F(AgentCommandLine, SilentFatalGoesToTheLogOnly) {
    auto log = dir() / "silent.log";
    child_result r =
        run_agent({"--logfile=" + log.string(), "--silent", "--profile=" + (dir() / "missing.vkp").string()});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(log), "Profile does not exist.\r\nPlease verify the correct file name was given.\r\n");
}

// A fatal exit saves nothing: the settings file is not written.
TEST_F(AgentCommandLine, FatalExitSavesNoSettings) {
    run_agent({"--silent", "--profile=" + (dir() / "missing.vkp").string()});
    EXPECT_FALSE(std::filesystem::exists(registry_file(config_home())));
}

TEST_F(AgentCommandLine, WrongPasswordAndUnknownUser) {
    REQUIRE_SERVER();
    auto c = connection();
    c.password = "not-the-password";
    auto wrong = write_profile("wrong.vkp", c, {{"db", (dir() / "db.mdb").string()}});
    child_result r = run_agent({"--profile=" + wrong.string()});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Access denied for user 'vkp_test'@", 0), 0u) << r.err;
    // The password is in no output.
    EXPECT_EQ(r.err.find("not-the-password"), std::string::npos);
}

}  // namespace
}  // namespace vkp::test

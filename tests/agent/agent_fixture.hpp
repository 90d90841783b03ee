// What the agent's end-to-end tests share: a scratch folder with its own settings store (so no
// test touches the user's), the agent run as a child process, profiles, source databases on the
// throwaway server with unique names, and the .mdb readers.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "json_value.hpp"
#include "mysql_client.hpp"
#include "support/test_env.hpp"

namespace vkp::test {

struct profile_item {
    std::string src;
    std::string dest;
    std::string skip_idx = "no";
    std::string tabdef_only = "no";
    std::string format{};             // the "format=" line, left out when empty
    std::vector<std::string> more{};  // further key=value lines of the item
};

struct profile_connection {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
};

// The profile text as the wizard writes it (CR LF line ends, "[database n]" sections).
std::string profile_text(const profile_connection& connection, const std::vector<profile_item>& items);

std::filesystem::path agent_path();
std::filesystem::path mdb_dump_script();

// Reads an .mdb with mdb-reader; fails the test (and returns null) when it cannot.
json_value read_with_mdb_reader(const std::filesystem::path& file);

// A file's whole content.
std::string read_file(const std::filesystem::path& file);
// Waits until the file holds the text the given number of times (the agent logs each line at once).
bool wait_for_text(const std::filesystem::path& file, const std::string& text, std::chrono::seconds limit,
                   std::size_t times = 1);
void write_file(const std::filesystem::path& file, const std::string& text);

// A run's output (or log) split at its closing summary: the lines before it, and the summary's
// lines as label -> figure ("Rows copied" -> "10"; "Summary" -> "2 databases converted, 0 failed").
struct run_output {
    std::string body;
    std::map<std::string, std::string> summary;
};
run_output split_summary(const std::string& text, const std::string& line_end = "\n");

// The registry file of a settings folder.
std::filesystem::path registry_file(const std::filesystem::path& config_home);

// Source databases of one test on the throwaway server: unique names (the stem behind a random
// prefix, so tests running at the same time never meet), created from a script, dropped again
// when the holder goes away.
class source_databases {
public:
    // The prefix starts with the tag ("e2e", "wiz") to tell whose leftovers a server holds.
    explicit source_databases(const std::string& tag);
    ~source_databases();
    source_databases(const source_databases&) = delete;
    source_databases& operator=(const source_databases&) = delete;

    // The server's settings, or nothing (the test then skips).
    bool have_server() const { return server_.has_value(); }
    const mysql_settings& server() const { return *server_; }
    mysql_client& sql();
    profile_connection connection() const;

    // A unique database name for the stem; dropped at the end.
    std::string name(const std::string& stem);
    // Creates the database with the statements (run inside it).
    std::string create(const std::string& stem, const std::string& script);

private:
    std::optional<mysql_settings> server_;
    std::unique_ptr<mysql_client> sql_;
    std::vector<std::string> names_;
    std::string prefix_;
};

// A test fixture holding source databases (dropped when the test object goes), with their
// accessors; the tag starts the databases' prefix.
class source_database_test : public ::testing::Test {
protected:
    explicit source_database_test(const std::string& tag) : sources_(tag) {}

    bool have_server() const { return sources_.have_server(); }
    const mysql_settings& server() const { return sources_.server(); }
    mysql_client& sql() { return sources_.sql(); }
    profile_connection connection() const { return sources_.connection(); }
    std::string database_name(const std::string& stem) { return sources_.name(stem); }
    std::string create_database(const std::string& stem, const std::string& script) {
        return sources_.create(stem, script);
    }

private:
    source_databases sources_;
};

class agent_test : public source_database_test {
protected:
    agent_test() : source_database_test("e2e") {}
    void SetUp() override;
    // The source databases are dropped when the fixture goes away.
    void TearDown() override {}

    std::filesystem::path write_profile(const std::string& name, const profile_connection& connection,
                                        const std::vector<profile_item>& items);
    // Runs the agent with the arguments, its settings kept in this test's folder.
    child_result run_agent(const std::vector<std::string>& args, child_options options = {});
    // Starts the agent while the test goes on (signals, a stalled or stopped server), its settings
    // kept in this test's folder; wrapper goes before the agent's path (nohup, say).
    background_child start_agent(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                                 std::vector<std::string> wrapper = {});

    std::filesystem::path dir() const { return scratch_.path(); }
    std::filesystem::path config_home() const { return scratch_.path() / "config"; }

private:
    std::filesystem::path agent_for(const child_options& options);

    scratch_dir scratch_;
};

}  // namespace vkp::test

// Skips when no throwaway server runs (scripts/test always starts one).
#define REQUIRE_SERVER() \
    if (!have_server()) GTEST_SKIP() << "no test server: run through scripts/test"

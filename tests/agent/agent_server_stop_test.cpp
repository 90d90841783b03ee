// The MySQL server going away in the middle of a run: clear errors, no crash, exit code 2, and
// the partly written file still opens in the readers. Uses a server of its own, since the
// shared one serves other tests at the same time.
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "agent_fixture.hpp"

namespace vkp::test {
namespace {

class own_server {
public:
    explicit own_server(std::filesystem::path dir) : dir_(std::move(dir)) {
        command_result r = run_command(shell_quote((source_dir() / "scripts" / "test-server").string()) + " start " +
                                       shell_quote(dir_.string()) + " 2>&1");
        started_ = r.status == 0;
        output_ = r.out;
        std::ifstream env(dir_ / "env");
        std::string line;
        while (std::getline(env, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(line.find(' ') + 1, eq - line.find(' ') - 1), value = line.substr(eq + 1);
            if (key == "VKP_TEST_MYSQL_HOST") settings_.host = value;
            if (key == "VKP_TEST_MYSQL_PORT") settings_.port = static_cast<unsigned>(std::stoul(value));
            if (key == "VKP_TEST_MYSQL_USER") settings_.user = value;
            if (key == "VKP_TEST_MYSQL_PASSWORD") settings_.password = value;
        }
    }
    ~own_server() { stop(); }
    void stop() {
        if (!started_) return;
        run_command(shell_quote((source_dir() / "scripts" / "test-server").string()) + " stop " +
                    shell_quote(dir_.string()) + " >/dev/null 2>&1");
        started_ = false;
    }
    bool started() const { return started_; }
    const std::string& output() const { return output_; }
    const mysql_settings& settings() const { return settings_; }

private:
    std::filesystem::path dir_;
    bool started_ = false;
    std::string output_;
    mysql_settings settings_;
};

using AgentServerStop = agent_test;

TEST_F(AgentServerStop, ServerStoppedInTheMiddleOfARun) {
    if (::geteuid() != 0) GTEST_SKIP() << "starting a server of its own needs root";
    own_server server(dir() / "server");
    ASSERT_TRUE(server.started()) << server.output();
    {
        mysql_client sql(server.settings());
        sql.exec(R"sql(
CREATE DATABASE big_a; CREATE DATABASE big_b;
USE big_a;
CREATE TABLE small (id INT PRIMARY KEY); INSERT INTO small VALUES (1), (2);
CREATE TABLE big (id INT NOT NULL PRIMARY KEY, v VARCHAR(200));
CREATE TABLE d (x INT NOT NULL PRIMARY KEY);
INSERT INTO d VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
INSERT INTO big SELECT a.x + 10*b.x + 100*c.x + 1000*e.x + 10000*f.x + 100000*g.x,
                       REPEAT('row text ', 20)
  FROM d a, d b, d c, d e, d f, d g WHERE g.x < 4;
USE big_b;
CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1);
)sql");
    }
    profile_connection c{server.settings().host, std::to_string(server.settings().port), server.settings().user,
                         server.settings().password};
    auto a_mdb = dir() / "a.mdb", b_mdb = dir() / "b.mdb";
    auto profile = write_profile("stop.vkp", c, {{"big_a", a_mdb.string()}, {"big_b", b_mdb.string()}});
    auto log = dir() / "stop.log";

    std::vector<std::string> argv{agent_path().string(), "--profile=" + profile.string(), "--logfile=" + log.string()};
    child_options options;
    options.env.emplace("XDG_CONFIG_HOME", config_home().string());
    // Paced so that the big table takes about two seconds on any machine.
    options.env.emplace("VKP_TEST_PACE_ROWS_MS", "5");
    background_child agent(argv, options);
    // Wait until the big table is being copied, then take the server away.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(log).find("Converting table big") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.stop();
    child_result r = agent.wait();

    EXPECT_EQ(r.signal, 0) << "the agent crashed";
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Converting database big_a (3 tables)\nConverting table big (400000 records)\n", 0), 0u)
        << r.out;
    // A clear error for the database being converted, and one for the database after it.
    std::string after_big = r.out.substr(r.out.find("(400000 records)\n") + 17);
    EXPECT_NE(after_big.find("server"), std::string::npos) << after_big;
    EXPECT_EQ(after_big.find("dotabase does not exist"), std::string::npos) << "the server is gone, not the database";
    EXPECT_NE(read_file(log).find("ERROR:\r\n"), std::string::npos);
    // The table is read as one stream: the row whose read failed is named by its place.
    EXPECT_NE(after_big.find("Table big, row "), std::string::npos) << after_big;
    EXPECT_EQ(r.out.find("Converting database big_b"), std::string::npos) << r.out;

    // The partly written file, kept beside the destination, opens in both readers.
    EXPECT_FALSE(std::filesystem::exists(a_mdb));
    a_mdb = dir() / "a.partial.mdb";
    json_value partial = read_with_mdb_reader(a_mdb);
    EXPECT_GE(partial["tables"].size(), 1u);
    command_result tables = run_command("mdb-tables -1 " + shell_quote(a_mdb.string()));
    EXPECT_EQ(tables.status, 0);
    EXPECT_NE(tables.out.find("big"), std::string::npos) << tables.out;
}

}  // namespace
}  // namespace vkp::test

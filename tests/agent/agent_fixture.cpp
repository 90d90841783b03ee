/*
 * Helpers for the agent's end-to-end tests: splitting a run's closing summary, building profile
 * text, running the agent inside a per-test scratch folder, and managing source databases on the
 * test server. source_databases opens one mysql_client on the first sql() call and reuses it;
 * every name handed out by name() is recorded and dropped in the destructor. agent_test::SetUp
 * creates the settings folder and loosens folder permissions, which run_agent and write_profile
 * rely on. Files are read and written in binary mode so CR LF line ends survive unchanged.
 */
#include "agent_fixture.hpp"

#include <thread>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace vkp::test {

// Uses the last "Summary: " only if it starts the text or follows a line end; otherwise the whole
// text is the body and the summary stays empty. Example with "\n": "a\nSummary: 2 ok\nRows copied:
// 10\n" gives body "a\n" and summary {"Summary": "2 ok", "Rows copied": "10"}.
run_output split_summary(const std::string& text, const std::string& line_end) {
    run_output result;
    std::size_t start = text.rfind("Summary: ");
    if (start == std::string::npos ||
        (start != 0 && text.compare(start - line_end.size(), line_end.size(), line_end) != 0)) {
        result.body = text;
        return result;
    }
    result.body = text.substr(0, start);
    std::size_t pos = start;
    while (pos < text.size()) {
        std::size_t end = text.find(line_end, pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        std::size_t colon = line.find(": ");
        // The split is at the first ": ", so a value may contain more colons. Lines without ": "
        // are skipped, and a repeated label keeps its last value.
        if (colon != std::string::npos) result.summary[line.substr(0, colon)] = line.substr(colon + 2);
        pos = end + line_end.size();
    }
    return result;
}

// Items become sections numbered from 1 in vector order, each preceded by a blank line. The
// optional format line comes first, then the extra lines of more, copied verbatim.
std::string profile_text(const profile_connection& connection, const std::vector<profile_item>& items) {
    std::string text = "[MySQL settings]\r\nhost=" + connection.host + "\r\nuser=" + connection.user +
                       "\r\npass=" + connection.password + "\r\nport=" + connection.port + "\r\n";
    int n = 1;
    for (const auto& item : items) {
        text += "\r\n[database " + std::to_string(n++) + "]\r\nsrc=" + item.src + "\r\ndest=" + item.dest +
                "\r\nskip_idx=" + item.skip_idx + "\r\ntabdef_only=" + item.tabdef_only + "\r\n";
        if (!item.format.empty()) text += "format=" + item.format + "\r\n";
        for (const std::string& line : item.more) text += line + "\r\n";
    }
    return text;
}

std::filesystem::path agent_path() { return binary_dir() / "VKPAGENT"; }

std::filesystem::path mdb_dump_script() { return source_dir() / "tests" / "tools" / "node" / "mdb-dump.mjs"; }

json_value read_with_mdb_reader(const std::filesystem::path& file) {
    // The script is started through /usr/bin/env, so node is looked up on PATH.
    child_result r = run_child({"/usr/bin/env", "node", mdb_dump_script().string(), file.string()});
    EXPECT_EQ(r.exit_code, 0) << "mdb-reader could not read " << file << ": " << r.err;
    // After recording the failure, returns an empty json_value so the test can go on. A parse
    // error is handled the same way below.
    if (r.exit_code != 0) return {};
    try {
        return parse_json(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

// A file that cannot be opened yields an empty string.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    // trunc replaces any earlier content of the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::filesystem::path registry_file(const std::filesystem::path& config_home) {
    return config_home / "quenlor" / "registry.reg";
}

// The prefix is the tag, up to six hex digits from 24 random bits, then "_". For example, tag
// "e2e" and bits 0x1a2b3c give "e2e1a2b3c_".
source_databases::source_databases(const std::string& tag) : server_(test_server()) {
    std::random_device rd;
    std::ostringstream p;
    p << tag << std::hex << (rd() & 0xffffff) << "_";
    prefix_ = p.str();
}

source_databases::~source_databases() {
    // Recorded names are dropped only when sql() was called at least once.
    if (!sql_) return;
    for (const auto& name : names_) {
        try {
            // Errors are swallowed so the destructor never throws and the remaining names are
            // still tried.
            sql_->exec("DROP DATABASE IF EXISTS " + quote_name(name));
        } catch (const std::exception&) {}
    }
}

mysql_client& source_databases::sql() {
    if (!sql_) sql_ = std::make_unique<mysql_client>(*server_);
    return *sql_;
}

profile_connection source_databases::connection() const {
    return {server_->host, std::to_string(server_->port), server_->user, server_->password};
}

// Each call records the name, even for a repeated stem. IF EXISTS makes the repeated drops
// harmless.
std::string source_databases::name(const std::string& stem) {
    std::string name = prefix_ + stem;
    names_.push_back(name);
    return name;
}

std::string source_databases::create(const std::string& stem, const std::string& script) {
    std::string database = name(stem);
    // Clears a leftover database of the same name before creating it.
    sql().exec("DROP DATABASE IF EXISTS " + quote_name(database));
    sql().exec("CREATE DATABASE " + quote_name(database) + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    // USE and the script go in one exec so the statements run inside the new database. An empty
    // script leaves it empty.
    if (!script.empty()) sql().exec("USE " + quote_name(database) + ";\n" + script);
    return database;
}

void agent_test::SetUp() {
    ASSERT_TRUE(std::filesystem::exists(agent_path())) << "build VKPAGENT first: " << agent_path();
    std::filesystem::create_directories(config_home());
    // The agent may run as nobody in some cases: let it reach the folder.
    ::chmod(dir().c_str(), 0777);
    ::chmod(config_home().c_str(), 0777);
}

std::filesystem::path agent_test::write_profile(const std::string& name, const profile_connection& connection,
                                                const std::vector<profile_item>& items) {
    auto path = dir() / name;
    write_file(path, profile_text(connection, items));
    ::chmod(path.c_str(), 0644);
    return path;
}

// Another user may not reach the build folder (a clone inside a 0700 home folder, say): the agent
// it runs is a copy in a folder of the scratch folder that every user may enter but not change.
std::filesystem::path agent_test::agent_for(const child_options& options) {
    // Without run_as_uid, the binary in the build folder runs directly.
    if (!options.run_as_uid) return agent_path();
    auto folder = dir() / "program";
    auto copy = folder / agent_path().filename();
    // The copy is made once per scratch folder; later calls reuse it.
    if (!std::filesystem::exists(copy)) {
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(agent_path(), copy);
        ::chmod(folder.c_str(), 0755);
        ::chmod(copy.c_str(), 0755);
    }
    return copy;
}

child_result agent_test::run_agent(const std::vector<std::string>& args, child_options options) {
    std::vector<std::string> argv{agent_for(options).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // emplace keeps any XDG_CONFIG_HOME or HOME the caller already set.
    options.env.emplace("XDG_CONFIG_HOME", config_home().string());
    options.env.emplace("HOME", dir().string());
    return run_child(argv, options);
}

background_child agent_test::start_agent(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                                         std::vector<std::string> wrapper) {
    std::vector<std::string> argv = std::move(wrapper);
    // Unlike run_agent, this always runs the build's binary and sets no HOME.
    argv.push_back(agent_path().string());
    argv.insert(argv.end(), args.begin(), args.end());
    child_options options;
    options.env = std::move(env);
    options.env.emplace("XDG_CONFIG_HOME", config_home().string());
    options.time_limit = std::chrono::seconds(300);
    return background_child(argv, options);
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text, std::chrono::seconds limit,
                   std::size_t times) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file)) {
            std::string content = read_file(file);
            std::size_t found = 0;
            // The search restarts one character past each match, so overlapping matches count:
            // "aa" in "aaa" counts 2.
            for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++found;
            if (found >= times) return true;
        }
        // Polls every 10 ms and returns false once the limit passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace vkp::test

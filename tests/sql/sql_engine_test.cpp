// The engine's connection and the driver's connection settings against the throwaway server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "converter/mysql_converter_impl.hpp"
#include "sql/sql_exception.hpp"
#include "support/test_env.hpp"
#include "tk/tk_log.hpp"

namespace {

// Reads the whole file in binary mode, so line ends come back as written.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SqlEngine, ReconnectClosesTheFirstAndNeverTracesThePassword) {
    VKP_REQUIRE_SERVER(server);
    vkp::test::scratch_dir dir;
    const auto log_path = dir / "trace.log";
    {
        tk_logger log(log_path.string(), true, 1, false);
        sql_engine engine;
        // connect returns false on success, as the connected() check after it shows.
        EXPECT_FALSE(engine.connect(server.host, server.user, server.password, server.port));
        // The server's thread id names the session; a different id after the second connect shows
        // a new session replaced the first.
        const unsigned long first = mysql_thread_id(engine.handle());
        EXPECT_FALSE(engine.connect(server.host, server.user, server.password, server.port));
        EXPECT_NE(mysql_thread_id(engine.handle()), first);
        EXPECT_TRUE(engine.connected());
        // A wrong password must throw sql_exception rather than return a flag.
        EXPECT_THROW(engine.connect(server.host, server.user, server.password + "wrong", server.port), sql_exception);
    }
    // Read after the block, once the logger and engine are destroyed.
    const std::string trace = read_file(log_path);
    EXPECT_EQ(trace.find(server.password), std::string::npos) << "the password reached the trace log";
    // The password appears in the trace only as eight asterisks.
    EXPECT_NE(trace.find("sql_engine::connect(" + server.host + "," + server.user + ",********)"), std::string::npos);
    EXPECT_NE(trace.find("Connection was established already - disconnecting..."), std::string::npos);
    EXPECT_NE(trace.find("Got MySQL server version: "), std::string::npos);
}

TEST(SqlEngine, PortTextsOutsideOneTo65535AreRefusedBeforeConnecting) {
    struct Case {
        const char* text;
        unsigned port;
    };
    // Digits only, blanks around them allowed: a text with anything else is refused whole.
    const Case cases[] = {{"3306", 3306},   {" 3306 ", 3306}, {"  3306abc", 0},   {"33061x", 0}, {"3.3061e4", 0},
                          {"+80", 0},       {"", 0},          {"0", 0},           {"abc", 0},    {"-3306", 0},
                          {"65535", 65535}, {"65536", 0},     {"99999999999", 0}, {"33 06", 0}};
    // port_number returns 0 for any text it refuses, so 0 and 65536 fail just like "abc".
    for (const Case& c : cases) EXPECT_EQ(mysql_converter_impl::port_number(c.text), c.port) << c.text;

    mysql_converter_impl driver;
    // The driver's port setting is text and starts as "3306".
    EXPECT_EQ(driver.port, "3306");
    driver.port = "70000";
    // 70000 must be refused with a tk_exception before the engine is asked; an sql_exception would
    // mean a connection was attempted.
    try {
        driver.connect_mysql_server();
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const sql_exception&) {
        FAIL() << "the engine was asked";
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), "Invalid port number: 70000");
    }
    EXPECT_FALSE(driver.engine().connected());
}

TEST(SqlEngine, DriverConnectsWithItsSettings) {
    VKP_REQUIRE_SERVER(server);
    mysql_converter_impl driver;
    driver.host = server.host;
    // The driver keeps its port as text, so the number is converted first.
    driver.port = std::to_string(server.port);
    driver.user = server.user;
    driver.password = server.password;
    // False means the connection succeeded.
    EXPECT_FALSE(driver.connect_mysql_server());
    EXPECT_TRUE(driver.engine().connected());
    EXPECT_TRUE(driver.engine().is_db_exist("mysql"));
    driver.password = "wrong";
    EXPECT_THROW(driver.connect_mysql_server(), sql_exception);
}

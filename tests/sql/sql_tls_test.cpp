// The connection's security against the throwaway server, which offers TLS with a certificate
// from its own CA: an account that requires TLS, the client option file's CA and verification,
// a CA that did not sign the server's certificate, and which of profile and option file wins.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql_server_fixture.hpp"
#include "support/test_env.hpp"
#include "tk/tk_log.hpp"

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An account that the server lets in over TLS only, dropped again at the end.
class tls_account {
public:
    explicit tls_account(const vkp::test::mysql_settings& server) : admin_(server) {
        static std::atomic<int> counter{0};
        user = "vkp_tls_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        password = "tls-" + std::to_string(getpid()) + "-pw";
        admin_.exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + password + "' REQUIRE SSL");
        admin_.exec("GRANT SELECT ON mysql.* TO '" + user + "'@'127.0.0.1'");
    }
    ~tls_account() { admin_.exec("DROP USER IF EXISTS '" + user + "'@'127.0.0.1'"); }

    std::string user;
    std::string password;

private:
    vkp::test::admin_connection admin_;
};

class SqlTls : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = vkp::test::test_server();
        if (!settings) GTEST_SKIP() << "no test server: run through scripts/test";
        server_ = *settings;
        if (server_.tls_ca.empty()) GTEST_SKIP() << "the test server has no TLS certificate";
    }

    // An option file with a [client] section of the lines given.
    std::string option_file(const std::string& lines) {
        const auto path = dir_ / ("client" + std::to_string(++files_) + ".cnf");
        write_text(path, "[client]\n" + lines);
        return path.string();
    }

    // A CA of its own that signed nothing the server has.
    std::string wrong_ca() {
        const auto key = dir_ / "wrong-ca-key.pem";
        const auto ca = dir_ / "wrong-ca.pem";
        const auto made = vkp::test::run_command(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=not the server CA' -keyout " +
            vkp::test::shell_quote(key.string()) + " -out " + vkp::test::shell_quote(ca.string()) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.out;
        return ca.string();
    }

    std::string cipher(sql_engine& engine) {
        const std::string statement = "SHOW STATUS LIKE 'Ssl_cipher'";
        if (mysql_real_query(engine.handle(), statement.data(), statement.size()) != 0) return "?";
        MYSQL_RES* result = mysql_store_result(engine.handle());
        std::string value;
        if (MYSQL_ROW row = mysql_fetch_row(result); row && row[1]) value = row[1];
        mysql_free_result(result);
        return value;
    }

    vkp::test::mysql_settings server_;
    vkp::test::scratch_dir dir_;
    int files_ = 0;
};

}  // namespace

TEST_F(SqlTls, VerifiedConnectionWithTheOptionFilesCaTracesTheCipherButNoPassword) {
    tls_account account(server_);
    const auto log_path = dir_ / "trace.log";
    {
        tk_logger log(log_path.string(), true, 2, false);
        sql_engine engine;
        engine.set_defaults_file(option_file("ssl-ca=" + server_.tls_ca + "\nssl-verify-server-cert\n"));
        engine.connect(server_.host, account.user, account.password, server_.port);
        EXPECT_FALSE(cipher(engine).empty());
    }
    const std::string trace = read_text(log_path);
    EXPECT_NE(trace.find("The connection is encrypted with "), std::string::npos) << trace;
    EXPECT_EQ(trace.find(account.password), std::string::npos) << "the password reached the trace log";
}

TEST_F(SqlTls, ServerOfferingTlsIsUsedWithoutAnyOptionFile) {
    sql_engine engine;
    engine.set_defaults_file(option_file(""));
    engine.connect(server_.host, server_.user, server_.password, server_.port);
    EXPECT_FALSE(cipher(engine).empty()) << "TLS was offered but not used";
}

TEST_F(SqlTls, CertificateFromAnotherCaIsRefusedNamingTheHost) {
    tls_account account(server_);
    sql_engine engine;
    engine.set_defaults_file(option_file("ssl-ca=" + wrong_ca() + "\nssl-verify-server-cert\n"));
    try {
        engine.connect(server_.host, account.user, account.password, server_.port);
        FAIL() << "a server whose certificate does not verify was accepted";
    } catch (const sql_exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("MySQL server at " + server_.host), std::string::npos) << text;
        EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    }
    EXPECT_FALSE(engine.connected());
}

TEST_F(SqlTls, EmptyPasswordIsTakenFromTheOptionFileAndGivenValuesWinOverIt) {
    tls_account account(server_);
    sql_engine engine;
    // The profile gives no password: the option file's applies.
    engine.set_defaults_file(option_file("password=" + account.password + "\n"));
    engine.connect(server_.host, account.user, "", server_.port);
    EXPECT_TRUE(engine.connected());

    // The profile's user, password and port win over the option file's.
    engine.set_defaults_file(option_file("user=nobody_here\npassword=wrong\nport=1\nhost=192.0.2.1\n"));
    engine.connect(server_.host, account.user, account.password, server_.port);
    EXPECT_TRUE(engine.connected());

    // The option file's user (the profile gives none) together with its password.
    engine.set_defaults_file(option_file("user=" + account.user + "\npassword=" + account.password + "\n"));
    engine.connect(server_.host, "", "", server_.port);
    EXPECT_TRUE(engine.connected());

    // Without a password anywhere the account is refused.
    engine.set_defaults_file(option_file(""));
    EXPECT_THROW(engine.connect(server_.host, account.user, "", server_.port), sql_exception);
}

// The agent's connection through the user's client option file (~/.my.cnf): an account that
// the server admits over TLS only, the CA and verification named in the option file, the
// password kept out of the profile, and a CA that did not sign the server's certificate.
#include <sys/stat.h>
#include <unistd.h>

#include "agent_fixture.hpp"
#include "support/jet_test_readers.hpp"

namespace vkp::test {

namespace {

class AgentTls : public agent_test {
protected:
    void SetUp() override {
        agent_test::SetUp();
        // Skips only when a server is present but has no CA; with no server at all, the
        // REQUIRE_SERVER() at the start of each test decides instead.
        if (have_server() && server().tls_ca.empty()) GTEST_SKIP() << "the test server has no TLS certificate";
    }
    void TearDown() override {
        // tls_user_ stays empty unless create_tls_account ran, so a test skipped before that drops
        // nothing; a failing DROP is swallowed so the base TearDown still runs.
        if (!tls_user_.empty()) {
            try {
                sql().exec("DROP USER IF EXISTS '" + tls_user_ + "'@'127.0.0.1'");
            } catch (const std::exception&) {}
        }
        agent_test::TearDown();
    }

    // An account admitted over TLS only, with rights on the database.
    void create_tls_account(const std::string& database) {
        // The name carries the process id (pid 4321 gives vkp_agent_tls_4321), so test processes
        // sharing the server do not collide; dropping it first clears an account left behind by an
        // earlier process with the same id.
        tls_user_ = "vkp_agent_tls_" + std::to_string(::getpid());
        tls_password_ = "agent-tls-" + std::to_string(::getpid());
        sql().exec("DROP USER IF EXISTS '" + tls_user_ + "'@'127.0.0.1'");
        // REQUIRE SSL makes the server refuse this account over a plain connection, so a
        // successful conversion shows the agent used TLS.
        sql().exec("CREATE USER '" + tls_user_ + "'@'127.0.0.1' IDENTIFIED BY '" + tls_password_ + "' REQUIRE SSL");
        sql().exec("GRANT SELECT, LOCK TABLES, SHOW VIEW ON " + quote_name(database) + ".* TO '" + tls_user_ +
                   "'@'127.0.0.1'");
    }

    // ~/.my.cnf of the agent's home folder (the test's folder).
    void write_option_file(const std::string& client_lines) {
        const auto path = dir() / ".my.cnf";
        // The file holds a password, so it is limited to its owner.
        write_file(path, "[client]\n" + client_lines);
        ::chmod(path.c_str(), 0600);
    }

    std::string tls_user_;
    std::string tls_password_;
};

}  // namespace

TEST_F(AgentTls, TlsOnlyAccountConvertsWithTheOptionFilesCaAndPassword) {
    REQUIRE_SERVER();
    const std::string source = create_database("tls",
                                               "CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20));\n"
                                               "INSERT INTO t VALUES (1, 'secret row');");
    create_tls_account(source);
    write_option_file("ssl-ca=" + server().tls_ca + "\nssl-verify-server-cert\npassword=" + tls_password_ + "\n");
    // The profile's password is empty, so the only password the agent can use is the one in the
    // option file.
    profile_connection connection{server().host, std::to_string(server().port), tls_user_, ""};
    const auto mdb = dir() / "tls.mdb";
    const auto profile = write_profile("tls.vkp", connection, {{source, mdb.string()}});

    child_result r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Converting table t (1 records)"), std::string::npos) << r.out << r.err;
    const reader_result read = read_with_mdbtools(mdb);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_NE(read.table("t"), nullptr);
    ASSERT_EQ(read.table("t")->rows.size(), 1u);
    // Column 1 is name; a matching value shows the rows came through the TLS connection.
    EXPECT_EQ(read.table("t")->rows[0][1], std::optional<std::string>("secret row"));

    // The profile's password wins over a wrong one in the option file.
    write_option_file("ssl-ca=" + server().tls_ca + "\nssl-verify-server-cert\npassword=wrong\n");
    // The same profile path is written again, so the run below reads the new password.
    connection.password = tls_password_;
    write_profile("tls.vkp", connection, {{source, mdb.string()}});
    r = run_agent({"--profile=" + profile.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(AgentTls, CaThatDidNotSignTheServerCertificateStopsTheRunNamingTheHost) {
    REQUIRE_SERVER();
    const std::string source = create_database("tls_wrong", "CREATE TABLE t (id INT PRIMARY KEY);");
    create_tls_account(source);
    const auto ca = dir() / "wrong-ca.pem";
    // A fresh self-signed certificate is unrelated to the server's CA, so ssl-verify-server-cert
    // must reject the server.
    const auto made = run_command(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=not the server CA' "
        "-keyout " +
        shell_quote((dir() / "wrong-ca-key.pem").string()) + " -out " + shell_quote(ca.string()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    write_option_file("ssl-ca=" + ca.string() + "\nssl-verify-server-cert\n");
    const auto mdb = dir() / "wrong.mdb";
    const auto profile =
        write_profile("wrong.vkp", {server().host, std::to_string(server().port), tls_user_, tls_password_},
                      {{source, mdb.string()}});

    child_result r = run_agent({"--profile=" + profile.string()});
    // 255 is the exit code for a run that cannot connect, the same as the connection failure in
    // the settings test.
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("MySQL server at " + server().host), std::string::npos) << r.out << r.err;
    // The run stops before creating any file.
    EXPECT_FALSE(std::filesystem::exists(mdb));
}

}  // namespace vkp::test

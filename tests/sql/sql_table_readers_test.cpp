// Tables opened ahead on three more connections (two on a server that allows no more): the
// same snapshot as the database's own connection whatever other clients commit afterwards, no
// pairing when a commit falls between the snapshots, a failure of the table opened ahead raised
// when it is asked for, a table that was not asked for after all, and a slow open abandoned at
// once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_table_readers.hpp"
#include "sql_server_fixture.hpp"

namespace {

class SqlTableReaders : public vkp::test::sql_server_test {
protected:
    SqlTableReaders() : sql_server_test("vkp_readers_") {}
    void open_databases() override {
        opened = engine->open_db(db->name(), udb_mode_read_only, "");
        database = static_cast<sql_database*>(opened.get());
    }
    void close_databases() override { opened.reset(); }
    // After the test's tables are made: a database lists its tables when it is opened.
    void reopen() {
        close_databases();
        open_databases();
    }

    // The first column of every row, as texts.
    static std::vector<std::string> read(udb_recordset& reader) {
        std::vector<std::string> texts;
        for (; !reader.is_eof(); reader.move_next()) texts.push_back((*reader.get_record())[0].to_string());
        return texts;
    }
    static std::vector<std::string> numbers(int from, int to) {
        std::vector<std::string> texts;
        for (int i = from; i <= to; ++i) texts.push_back(std::to_string(i));
        return texts;
    }
    // Readers that paired: the server is shared with the other tests, whose commits may fall
    // between the snapshots of an attempt (hook: see sql_table_readers).
    std::unique_ptr<sql_table_readers> paired_readers(const std::function<void()>& hook = {}, std::size_t tables = 4,
                                                      std::size_t most_ahead = 2) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto readers = std::make_unique<sql_table_readers>(*database, tables, most_ahead, hook);
            if (readers->paired()) return readers;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the readers never paired";
        return nullptr;
    }
    // The processes of this test's user on its scratch database: the engine's and the readers'.
    // Polled for a while: a connection closed a moment ago may still be listed.
    int connections_on_database(int expected) {
        int count = 0;
        for (int i = 0; i < 50 && (count = listed_connections()) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return count;
    }
    int listed_connections() {
        return std::stoi(scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + db->name() +
                                "' AND ID <> " + std::to_string(db->admin().thread_id())));
    }

    std::unique_ptr<udb_database> opened;
    sql_database* database = nullptr;
};

}  // namespace

// Four tables read one after another, the next ones opened while one is read, as the driver
// does: every row, as the snapshot taken at pairing holds them, though another client changes
// every table afterwards; the engine's own connection sees the same snapshot. With three more
// connections, two tables are opened ahead; with a server that allows the account three
// connections in all, one.
TEST_F(SqlTableReaders, TablesOpenedAheadReadTheSnapshotOfThePairing) {
    const std::vector<std::string> tables = {"a", "b", "c", "d"};
    for (const std::string& t : tables) {
        exec("CREATE TABLE " + t + " (id INT NOT NULL PRIMARY KEY, big BIGINT UNSIGNED NOT NULL)");
        exec("INSERT INTO " + t + " SELECT seq, seq FROM seq_1_to_600");
    }
    const std::string user = "vkp_readers_" + std::to_string(getpid());
    const std::string password = "readers-" + std::to_string(getpid());
    exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + password + "' WITH MAX_USER_CONNECTIONS 3");
    struct dropped_at_end {
        vkp::test::admin_connection& admin;
        std::string user;
        ~dropped_at_end() { admin.exec("DROP USER IF EXISTS '" + user + "'@'127.0.0.1'"); }
    } account{db->admin(), user};
    exec("GRANT SELECT ON `" + db->name() + "`.* TO '" + user + "'@'127.0.0.1'");
    for (const std::size_t depth : {2u, 1u}) {
        SCOPED_TRACE("tables opened ahead: " + std::to_string(depth));
        if (depth == 1) {
            // The same database, read by the limited account.
            close_databases();
            engine.reset();
            engine = std::make_unique<sql_engine>();
            engine->connect(server.host, user, password, server.port);
        }
        reopen();
        auto paired = paired_readers();
        ASSERT_TRUE(paired);
        sql_table_readers& readers = *paired;
        EXPECT_EQ(readers.depth(), depth);
        EXPECT_EQ(connections_on_database(int(depth) + 2), int(depth) + 2);
        for (const std::string& t : tables) {
            exec("INSERT INTO " + t + " VALUES (601, 18446744073709551615)");
            exec("DELETE FROM " + t + " WHERE id <= 100");
        }
        auto condition = [&](std::size_t i) { return i == 3 ? std::string("id > 550") : std::string(); };
        // The second table is opened beside the first; then, from each table on, the next ones.
        readers.open_ahead(tables[1], condition(1), {});
        for (std::size_t i = 0; i < tables.size(); ++i) {
            auto rows = readers.get_rows(tables[i], condition(i), {});
            for (std::size_t k = i + 1; k < tables.size() && k <= i + readers.depth(); ++k)
                readers.open_ahead(tables[k], condition(k), {});
            EXPECT_EQ(rows->rec_count(), i == 3 ? 50u : 600u) << tables[i];
            EXPECT_EQ(read(*rows), i == 3 ? numbers(551, 600) : numbers(1, 600)) << tables[i];
            // Measured in the snapshot: every value fits 32 bits there.
            EXPECT_EQ(rows->schema()[1].vartype, VT_I4) << "BIGINT UNSIGNED measured outside the snapshot";
        }
        auto own = database->query("SELECT COUNT(*) FROM a");
        EXPECT_EQ((*own->get_record())[0].to_string(), "600");
        paired.reset();
        // Back as they were for the next round.
        for (const std::string& t : tables) {
            exec("DELETE FROM " + t + " WHERE id = 601");
            exec("INSERT INTO " + t + " SELECT seq, seq FROM seq_1_to_100");
        }
    }
}

// A commit between the database's snapshot and the others' is seen by the later ones only:
// such snapshots are not paired. One commit retried past; commits every time read on the
// database's own connection, which still reads every row.
TEST_F(SqlTableReaders, ACommitBetweenTheSnapshotsIsRetriedThenLeftToOneConnection) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY)");
    int next = 1;
    auto commit = [&] { exec("INSERT INTO t VALUES (" + std::to_string(next++) + ")"); };
    reopen();
    {
        int calls = 0;
        auto readers = paired_readers([&] {
            if (calls++ == 0) commit();
        });
        ASSERT_TRUE(readers);
        EXPECT_GE(calls, 2);
        EXPECT_EQ(read(*readers->get_rows("t", "", {})), numbers(1, 1));
    }
    sql_table_readers readers(*database, 2, 2, commit);
    EXPECT_FALSE(readers.paired());
    EXPECT_EQ(connections_on_database(1), 1);
    readers.open_ahead("t", "", {});  // nothing ahead without a pair
    // Its snapshot was taken before the last commit.
    EXPECT_EQ(read(*readers.get_rows("t", "", {})), numbers(1, 3));
}

// As many more connections as the tables can use: none for a single table, which is read on
// the database's own connection, two for two tables (one opened beside the other); and no more
// than the tables opened ahead need (one ahead: two, as the driver reads).
TEST_F(SqlTableReaders, ConnectionsForTheTablesThereAre) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO t SELECT seq FROM seq_1_to_300");
    reopen();
    {
        sql_table_readers readers(*database, 1, 2);
        EXPECT_FALSE(readers.paired());
        EXPECT_EQ(readers.depth(), 0u);
        EXPECT_EQ(connections_on_database(1), 1);
        EXPECT_EQ(read(*readers.get_rows("t", "", {})), numbers(1, 300));
    }
    for (const std::size_t tables : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(tables) + " tables");
        auto readers = paired_readers({}, tables, tables == 2 ? 2 : 1);
        ASSERT_TRUE(readers);
        EXPECT_EQ(readers->depth(), 1u);
        EXPECT_EQ(connections_on_database(3), 3);
    }
}

// The table opened ahead fails as it would have failed when opened directly, when it is asked
// for; a table opened ahead and not asked for next stays beside the one asked for; when as many
// are opened ahead as may be, the one asked for first is dropped for another, and one asked for
// drops those opened before it.
TEST_F(SqlTableReaders, AFailureAheadIsRaisedWhenItsTableIsAskedFor) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY)");
    exec("CREATE TABLE u (id INT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO t SELECT seq FROM seq_1_to_300");
    exec("INSERT INTO u SELECT seq FROM seq_1_to_3");
    reopen();
    auto paired = paired_readers();
    ASSERT_TRUE(paired);
    sql_table_readers& readers = *paired;
    std::string direct;
    try {
        database->get_rows("t", "nosuch > 1");
    } catch (const sql_exception& e) {
        direct = e.what();
    }
    ASSERT_NE(direct.find("nosuch"), std::string::npos) << direct;
    readers.open_ahead("t", "nosuch > 1", {});
    try {
        readers.get_rows("t", "nosuch > 1", {});
        ADD_FAILURE() << "no failure";
    } catch (const sql_exception& e) {
        EXPECT_EQ(std::string(e.what()), direct);
    }
    readers.open_ahead("t", "", {});
    EXPECT_EQ(read(*readers.get_rows("u", "", {})), numbers(1, 3));
    ASSERT_EQ(readers.depth(), 2u);
    readers.open_ahead("t", "id > 1", {});
    EXPECT_EQ(read(*readers.get_rows("t", "", {})).size(), 300u) << "rows of another condition";
    readers.open_ahead("t", "id > 2", {});
    readers.open_ahead("t", "id > 3", {});  // drops "id > 1"
    EXPECT_EQ(read(*readers.get_rows("t", "id > 1", {})).size(), 299u);
    EXPECT_EQ(read(*readers.get_rows("t", "id > 3", {})).size(), 297u);  // drops "id > 2"
    EXPECT_EQ(read(*readers.get_rows("t", "id > 2", {})).size(), 298u);
}

// A table whose opening takes long (a view that sleeps per row) is abandoned at once when the
// readers go: its connection is cut and its statement stopped on the server; the database's
// own connection stays usable.
TEST_F(SqlTableReaders, ASlowOpenAheadIsCutWhenTheReadersGo) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO t VALUES (1)");
    exec("CREATE VIEW slow AS SELECT id FROM t WHERE SLEEP(30) = 0");
    reopen();
    const auto started = std::chrono::steady_clock::now();
    {
        auto readers = paired_readers();
        ASSERT_TRUE(readers);
        readers->open_ahead("slow", "", {});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The server stopped the statement too.
    const std::string running =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%`slow`%' AND ID <> " +
        std::to_string(db->admin().thread_id());
    for (int i = 0; i < 20 && scalar(running) != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scalar(running), "0") << "the view's statement still runs on the server";
    auto own = database->query("SELECT COUNT(*) FROM t");
    EXPECT_EQ((*own->get_record())[0].to_string(), "1");
}

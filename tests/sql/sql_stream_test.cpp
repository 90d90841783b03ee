// Inside the database's snapshot every table and view is read by one streaming statement: rows
// in key order or server order and count, one statement whatever their size, a reader dropped
// mid-stream or with a chunk in flight leaving the connection usable, other statements in the
// middle of a stream, a statement failing in the middle of its rows, and a reader that pauses
// longer than the server's own write timeout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_recordset.hpp"
#include "sql_server_fixture.hpp"

namespace {

class SqlStream : public vkp::test::sql_server_test {
protected:
    SqlStream() : sql_server_test("vkp_stream_") {}
    void open_databases() override { database = engine->open_db(db->name(), udb_mode_read_only, ""); }
    void close_databases() override { database.reset(); }

    std::unique_ptr<sql_recordset> table(const std::string& name) {
        auto reader = database->get_table(name, udb_mode_read_only);
        return std::unique_ptr<sql_recordset>(static_cast<sql_recordset*>(reader.release()));
    }
    // The first column of the next rows (all when count is 0), as texts.
    static std::vector<std::string> read(udb_recordset& reader, std::size_t count = 0) {
        std::vector<std::string> texts;
        for (; !reader.is_eof() && (count == 0 || texts.size() < count); reader.move_next()) {
            udb_record* record = reader.get_record();
            EXPECT_NE(record, nullptr);
            if (!record) break;
            texts.push_back((*record)[0].to_string());
        }
        return texts;
    }
    // The first column of every row of a statement, as the administrative connection gets it.
    std::vector<std::string> server_rows(const std::string& statement) {
        MYSQL* handle = db->admin().handle();
        std::vector<std::string> texts;
        EXPECT_EQ(mysql_query(handle, ("SELECT * FROM `" + db->name() + "`." + statement).c_str()), 0)
            << mysql_error(handle);
        MYSQL_RES* result = mysql_store_result(handle);
        while (MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr) texts.push_back(row[0] ? row[0] : "NULL");
        if (result) mysql_free_result(result);
        return texts;
    }
    // SELECT statements this session has run so far.
    long selects_run() {
        auto result = database->query("SHOW SESSION STATUS LIKE 'Com_select'");
        return result ? std::stol((*result->get_record())[1].to_string()) : -1;
    }

    std::unique_ptr<udb_database> database;
};

}  // namespace

// Every row once, in the order the server gives them to one SELECT, across chunk boundaries;
// one streaming statement per read whatever the size (no statement per chunk, no growing
// offsets, no view evaluated per chunk).
TEST_F(SqlStream, TablesAndViewsInServerOrderWithOneStatement) {
    exec("CREATE TABLE heap (v INT, w VARCHAR(20)) ENGINE=InnoDB");
    exec("CREATE TABLE heap_myisam (v INT, w VARCHAR(20)) ENGINE=MyISAM");
    exec("CREATE TABLE dept (id INT NOT NULL PRIMARY KEY, name VARCHAR(20))");
    exec("CREATE TABLE emp (id INT NOT NULL PRIMARY KEY, dept INT NOT NULL)");
    exec("INSERT INTO dept SELECT seq, CONCAT('d', seq) FROM seq_1_to_7");
    exec("CREATE VIEW staff AS SELECT e.id, d.name FROM emp e JOIN dept d ON d.id = e.dept ORDER BY e.id DESC");
    exec("CREATE VIEW counts AS SELECT d.name, COUNT(*) AS n FROM emp e JOIN dept d ON d.id = e.dept GROUP BY d.name");
    std::map<std::string, long> selects_per_read;  // by table: the open's statements and the read's
    for (unsigned n : {0u, 255u, 256u, 257u, 1000u, 3001u}) {
        for (const char* t : {"heap", "heap_myisam", "emp"}) exec(std::string("TRUNCATE ") + t);
        if (n > 0) {
            const std::string seq = "seq_1_to_" + std::to_string(n);
            // Values out of order, so that any reordering shows.
            exec("INSERT INTO heap SELECT (seq * 7919) % 10007, seq FROM " + seq);
            exec("INSERT INTO heap_myisam SELECT (seq * 7919) % 10007, seq FROM " + seq);
            exec("INSERT INTO emp SELECT seq, seq % 7 + 1 FROM " + seq);
        }
        database = engine->open_db(db->name(), udb_mode_read_only, "");
        for (const char* t : {"heap", "heap_myisam", "emp", "staff", "counts"}) {
            const long before = selects_run();
            auto reader = table(t);
            EXPECT_EQ(reader->read_method(), sql_read_method::stream) << t;
            const std::vector<std::string> rows = read(*reader);
            EXPECT_EQ(rows, server_rows(t)) << t << " with " << n << " rows";
            EXPECT_EQ(rows.size(), reader->rec_count()) << t;
            EXPECT_TRUE(reader->is_eof());
            EXPECT_EQ(reader->get_record(), nullptr);
            const long selects = selects_run() - before;
            const long first = selects_per_read.emplace(t, selects).first->second;
            EXPECT_EQ(selects, first) << t << " with " << n << " rows";
        }
    }
}

// A reader dropped in the middle of its table (a stopped run) leaves no statement half-read:
// the connection runs the next statement, and the table reads again from its start.
TEST_F(SqlStream, ReaderDroppedMidReadLeavesTheConnectionUsable) {
    exec("CREATE TABLE heap (v INT)");
    exec("CREATE TABLE keyed (id INT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO heap SELECT seq FROM seq_1_to_20000");
    exec("INSERT INTO keyed SELECT seq FROM seq_1_to_2000");
    database = engine->open_db(db->name(), udb_mode_read_only, "");
    for (const char* t : {"heap", "keyed"}) {
        for (std::size_t stop_after : {1u, 300u}) {
            {
                auto reader = table(t);  // keyed: the second chunk is in flight from here on
                EXPECT_EQ(read(*reader, stop_after).size(), stop_after);
            }
            auto count = database->query(std::string("SELECT COUNT(*) FROM ") + t);
            ASSERT_NE(count, nullptr) << t;
            EXPECT_EQ((*count->get_record())[0].to_string(), std::string(t) == "heap" ? "20000" : "2000");
        }
        auto reader = table(t);
        const std::vector<std::string> rows = read(*reader);
        ASSERT_EQ(rows.size(), std::string(t) == "heap" ? 20000u : 2000u) << t;
        for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], std::to_string(i + 1)) << t;
    }
    // A reader that outlives its database (closed first) leaves the connection with it.
    auto reader = table("heap");
    EXPECT_EQ(read(*reader, 10).size(), 10u);
    database.reset();
    reader.reset();
    EXPECT_TRUE(engine->is_db_exist(db->name()));
}

// A statement run on the connection in the middle of a stream (nothing in the conversion does,
// but the database may be used so) closes the stream; the rows go on where they stopped.
TEST_F(SqlStream, StatementInTheMiddleOfAStreamResumesWhereItStopped) {
    exec("CREATE TABLE heap (v INT)");
    exec("INSERT INTO heap SELECT seq FROM seq_1_to_1000");
    database = engine->open_db(db->name(), udb_mode_read_only, "");
    auto reader = table("heap");
    std::vector<std::string> rows = read(*reader, 100);
    auto other = database->query("SELECT COUNT(*) FROM heap");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ((*other->get_record())[0].to_string(), "1000");
    const std::vector<std::string> rest = read(*reader);
    rows.insert(rows.end(), rest.begin(), rest.end());
    ASSERT_EQ(rows.size(), 1000u);
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], std::to_string(i + 1));
}

// The server fails the statement at row 700: the 699 rows before it are served, the move to
// row 700 raises the server's text, and the connection takes statements again.
TEST_F(SqlStream, FailureInTheMiddleOfAStreamRaisesAtItsRow) {
    // The subquery returns two rows for n = 700 only, which the server refuses there.
    exec(
        "CREATE VIEW v AS SELECT s.seq AS n, (SELECT x.seq * 1e0 FROM seq_1_to_2 x WHERE s.seq = 700) AS boom "
        "FROM seq_1_to_1000 s");
    database = engine->open_db(db->name(), udb_mode_read_only, "");
    auto reader = table("v");
    EXPECT_EQ(reader->read_method(), sql_read_method::stream);
    std::size_t served = 0;
    try {
        for (; !reader->is_eof(); reader->move_next()) {
            ASSERT_EQ((*reader->get_record())[0].to_string(), std::to_string(served + 1));
            ++served;
        }
        FAIL() << "the failed statement ended like a complete table";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 1242) << e.what();
        EXPECT_NE(std::string(e.what()).find("more than 1 row"), std::string::npos) << e.what();
    }
    EXPECT_EQ(served, 699u);
    EXPECT_EQ(database->query("DO 1"), nullptr);
}

// Moving back over a chunk boundary and to the first row restart the stream at that row.
TEST_F(SqlStream, MovingBackAndToTheFirstRowOfAStream) {
    exec("CREATE TABLE heap (v INT)");
    exec("INSERT INTO heap SELECT seq FROM seq_1_to_600");
    database = engine->open_db(db->name(), udb_mode_read_only, "");
    auto reader = table("heap");
    for (int i = 0; i < 257; ++i) reader->move_next();
    EXPECT_EQ((*reader->get_record())[0].to_string(), "258");
    reader->move_prev();
    reader->move_prev();  // back across the chunk boundary
    EXPECT_EQ(reader->position(), 255u);
    EXPECT_EQ((*reader->get_record())[0].to_string(), "256");
    const std::vector<std::string> rest = read(*reader);
    ASSERT_EQ(rest.size(), 345u);
    EXPECT_EQ(rest.front(), "256");
    EXPECT_EQ(rest.back(), "600");
    reader->move_first();
    EXPECT_EQ(read(*reader).size(), 600u);
}

// The server gives up on a client that takes no rows for net_write_timeout seconds; a slow
// destination may pause the reader longer than the server's default. The session waits as long
// as the client does, so a pause beyond the server's default (shortened here) loses no row.
TEST_F(SqlStream, ReaderPausedLongerThanTheServersWriteTimeoutGetsEveryRow) {
    exec("CREATE TABLE wide (id INT NOT NULL PRIMARY KEY, v VARCHAR(2000))");
    // Far more than the socket buffers hold, so that the server is left waiting to write.
    exec("INSERT INTO wide SELECT seq, REPEAT(CHAR(65 + seq % 26), 2000) FROM seq_1_to_20000");
    const std::string server_default = scalar("SELECT @@GLOBAL.net_write_timeout");
    database.reset();
    // Only a connection made in this moment gets the short default (the tests' own connections
    // read whole results at once).
    exec("SET GLOBAL net_write_timeout = 2");
    try {
        engine->connect(server.host, server.user, server.password, server.port);
    } catch (...) {
        exec("SET GLOBAL net_write_timeout = " + server_default);
        throw;
    }
    exec("SET GLOBAL net_write_timeout = " + server_default);
    database = engine->open_db(db->name(), udb_mode_read_only, "");
    auto reader = table("wide");
    EXPECT_EQ(reader->read_method(), sql_read_method::stream);
    std::vector<std::string> rows = read(*reader, 300);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::vector<std::string> rest = read(*reader);
    rows.insert(rows.end(), rest.begin(), rest.end());
    ASSERT_EQ(rows.size(), 20000u);
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], std::to_string(i + 1));
}

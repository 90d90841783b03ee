// Reads a table of 1,000,000 rows (int key, varchar(50), double, datetime, ~200-character text)
// through sql_recordset to the end and compares the time with the mysql client streaming the
// same table (mysql --quick). Prints rows/s, peak memory and the ratio.
//
// Server: the VKP_TEST_MYSQL_* variables of scripts/test-server. Usage:
//   bench_sql_read [rows]       (the table is built once in database vkp_bench and kept)
#include <mysql.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_recordset.hpp"

namespace {

// An unset variable gives an empty string, which main treats as missing for the host; user and
// password may stay empty.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes the second field of /proc/self/statm, the resident pages, and multiplies by 4 to give KiB
// for 4 KiB pages; an unopened or unparsed file gives 0.
long current_rss_kib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Frees any result set the statement returns, so the connection can take the next query; a failed
// statement throws sql_exception built from the handle.
void run(MYSQL* handle, const std::string& statement) {
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    if (MYSQL_RES* result = mysql_store_result(handle)) mysql_free_result(result);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string host = env("VKP_TEST_MYSQL_HOST"), user = env("VKP_TEST_MYSQL_USER"),
                      password = env("VKP_TEST_MYSQL_PASSWORD");
    // atoi yields 0 for an unset or non-numeric port, which the check below rejects with status 2.
    const unsigned port = static_cast<unsigned>(std::atoi(env("VKP_TEST_MYSQL_PORT").c_str()));
    if (host.empty() || port == 0) {
        std::fprintf(stderr, "start a server with scripts/test-server and source its env file\n");
        return 2;
    }
    try {
        sql_engine engine;
        engine.connect(host, user, password, port);
        MYSQL* handle = engine.handle();
        // The name carries the row count (t1000000 for the default), so tables of different sizes
        // are kept side by side.
        const std::string table = "t" + std::to_string(rows);
        run(handle, "CREATE DATABASE IF NOT EXISTS vkp_bench");
        run(handle, "USE vkp_bench");
        run(handle, "CREATE TABLE IF NOT EXISTS " + table +
                        " (id INT NOT NULL PRIMARY KEY, name VARCHAR(50), amount DOUBLE, at DATETIME, note TEXT)");
        const std::string count = "SELECT COUNT(*) FROM " + table;
        if (mysql_real_query(handle, count.data(), count.size()) != 0) throw sql_exception(handle);
        // present stays 0 when no result or row comes back, which forces the table to be rebuilt.
        long present = 0;
        if (MYSQL_RES* counted = mysql_store_result(handle)) {
            if (MYSQL_ROW row = mysql_fetch_row(counted)) present = std::atol(row[0]);
            mysql_free_result(counted);
        }
        // The table is emptied and refilled only when its count differs, so later runs of the same
        // size reuse it.
        if (present != rows) {
            std::printf("building %ld rows...\n", rows);
            run(handle, "TRUNCATE " + table);
            // Fills the table in one statement from the rows of seq_1_to_N, so ids run from 1 to
            // N, and each note is padded to 200 characters.
            run(handle, "INSERT INTO " + table +
                            " SELECT seq, CONCAT('name ', seq), seq * 1.25, "
                            "'2020-01-01' + INTERVAL seq SECOND, RPAD(CONCAT('note ', seq, ' '), 200, 'abcdefghij') "
                            "FROM seq_1_to_" +
                            std::to_string(rows));
        }

        // Three samples, before opening, after a tenth of the rows and at the end, show how
        // resident memory grows while rows are read.
        const long rss_before = current_rss_kib();
        auto start = std::chrono::steady_clock::now();
        auto database = engine.open_db("vkp_bench", udb_mode_read_only, "");
        auto reader = database->get_table(table, udb_mode_read_only);
        long read = 0, rss_mid = 0;
        std::size_t bytes = 0;
        // read counts records as move_next advances; at read == rows / 10, 100000 for a million
        // rows, memory is sampled once.
        for (; !reader->is_eof(); reader->move_next(), ++read) {
            const udb_record& record = *reader->get_record();
            // The note of each record is read and its length summed into bytes, which is printed
            // later.
            bytes += record[4].string_view().size();
            if (read == rows / 10) rss_mid = current_rss_kib();
        }
        const double ours = seconds_since(start);
        const long rss_end = current_rss_kib();
        // The recordset and database are released before the client's time is taken.
        reader.reset();
        database.reset();

        const std::string client = "mysql --no-defaults --quick -h" + host + " -P" + std::to_string(port) + " -u" +
                                   user + " -p'" + password + "' vkp_bench -e 'SELECT * FROM " + table +
                                   "' > /dev/null";
        start = std::chrono::steady_clock::now();
        // std::system runs the command through the shell; a non-zero status is only noted as a
        // failed client, and the ratio is still printed.
        const int status = std::system(client.c_str());
        const double theirs = seconds_since(start);

        std::printf("rows read:          %ld (text bytes %zu)\n", read, bytes);
        std::printf("sql_recordset:      %.2f s, %.0f rows/s\n", ours, read / ours);
        std::printf("mysql --quick:      %.2f s%s\n", theirs, status == 0 ? "" : " (client failed)");
        // A ratio above 1 means sql_recordset took longer than the client.
        std::printf("ratio:              %.2fx\n", ours / theirs);
        std::printf("resident memory:    before %ld KiB, at 10%% %ld KiB, at end %ld KiB, peak %ld KiB\n", rss_before,
                    rss_mid, rss_end, peak_rss_kib());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

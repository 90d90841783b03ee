// Appends rows to a table with an auto-number Long primary key and a unique Text(50) index of
// random texts, closes the database (the B-trees are built then) and reports rows/s (appends
// and close together), the time of the close alone and peak memory.
// Usage: bench_jet_index [rows] [folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "jet/database.hpp"

namespace {

long peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    auto file = folder / "bench-index.mdb";
    std::filesystem::remove(file);
    using clock = std::chrono::steady_clock;

    auto start = clock::now();
    auto db = jet::database::create(file);
    jet::table_def def;
    def.name = "Indexed";
    jet::column_def id;
    id.name = "ID";
    id.type = jet::column_type::long_integer;
    id.auto_number = true;
    jet::column_def text;
    text.name = "Code";
    text.type = jet::column_type::text;
    text.size = 100;
    def.columns = {id, text};
    jet::index_def pk;
    pk.name = "PrimaryKey";
    pk.columns = {{0, true}};
    pk.primary = true;
    jet::index_def unique;
    unique.name = "Code";
    unique.columns = {{1, true}};
    unique.unique = true;
    def.indexes = {pk, unique};
    jet::table& t = db->create_table(def);

    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";
    std::mt19937_64 rng(2024);
    std::string value;
    jet::value_ref row[2];
    long refused = 0;
    for (long r = 0; r < rows; ++r) {
        std::size_t len = 20 + rng() % 31;
        value.resize(len);
        for (auto& c : value) c = letters[rng() % 62];  // letters and digits only: no blank at the end
        row[0] = jet::value_ref::null();
        row[1] = jet::value_ref::of_text(value);
        try {
            t.append(row);
        } catch (const std::exception&) {
            ++refused;  // a random duplicate (case-insensitive)
        }
    }
    auto appended = clock::now();
    db->close();
    auto closed = clock::now();
    double total = std::chrono::duration<double>(closed - start).count();
    double close_s = std::chrono::duration<double>(closed - appended).count();
    std::printf(
        "%ld rows (%ld refused as duplicates): %.2f s, %.0f rows/s; close (B-trees) %.2f s; "
        "file %.1f MB; peak RSS %ld MB\n",
        rows, refused, total, double(rows) / total, close_s,
        double(std::filesystem::file_size(file)) / (1024.0 * 1024.0), peak_mb());
    std::filesystem::remove(file);
    return 0;
}

// Appends many rows through the storage engine and reports rows/s, MB/s of file written and
// peak memory. Usage: bench_jet_append [wide_rows] [narrow_rows] [folder]
//   wide:   Long, Text(50), Double, Date/Time, Memo of ~200 characters
//   narrow: Long, Long, Date/Time, Date/Time
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jet/database.hpp"

#include "bench_support.hpp"

namespace {

// Size stays 0 unless given; here only the text column passes one.
jet::column_def col(const char* name, jet::column_type type, uint16_t size = 0) {
    jet::column_def c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    long wide = argc > 1 ? std::atol(argv[1]) : 1000000;
    long narrow = argc > 2 ? std::atol(argv[2]) : 4000000;
    std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
    using clock = std::chrono::steady_clock;
    {
        // The clock starts before create, so the measured time covers creating the file and table,
        // every append and the close.
        auto file = folder / "bench-wide.mdb";
        std::filesystem::remove(file);
        auto start = clock::now();
        auto db = jet::database::create(file);
        jet::table_def def;
        def.name = "Wide";
        def.columns = {col("Id", jet::column_type::long_integer), col("Name", jet::column_type::text, 100),
                       col("Amount", jet::column_type::double_float), col("At", jet::column_type::date_time),
                       col("Notes", jet::column_type::memo)};
        jet::table& t = db->create_table(def);
        std::string name = "customer name 0000000";
        std::string memo(200, 'm');
        // The same row array is refilled for every row, and name and memo live outside the loop
        // and are changed in place, so each row's texts differ without new strings being built.
        jet::value_ref row[5];
        for (long r = 0; r < wide; ++r) {
            // Only the last digit cycles, so names repeat every 10 rows: row 13 ends in '3'.
            name[name.size() - 1] = char('0' + r % 10);
            // Row 205 sets position 5 (205 % 200) to 'x' (205 % 26 = 23), so the memo keeps 200
            // characters.
            memo[r % 200] = char('a' + r % 26);
            // Ids here start at 1, while the narrow table's column A starts at 0.
            row[0] = jet::value_ref::of_int(r + 1);
            row[1] = jet::value_ref::of_text(name);
            row[2] = jet::value_ref::of_double(r * 0.25);
            // of_date takes days, so adding r / 86400.0 moves each row one second on.
            row[3] = jet::value_ref::of_date(40000.0 + r / 86400.0);
            row[4] = jet::value_ref::of_text(memo);
            t.append(row);
        }
        // close is inside the timed span and comes before report, which reads the size of the
        // file; removal comes only after that.
        db->close();
        bench::report("wide", wide, std::chrono::duration<double>(clock::now() - start).count(), file);
        std::filesystem::remove(file);
    }
    {
        auto file = folder / "bench-narrow.mdb";
        std::filesystem::remove(file);
        auto start = clock::now();
        auto db = jet::database::create(file);
        jet::table_def def;
        def.name = "Narrow";
        def.columns = {col("A", jet::column_type::long_integer), col("B", jet::column_type::long_integer),
                       col("C", jet::column_type::date_time), col("D", jet::column_type::date_time)};
        jet::table& t = db->create_table(def);
        jet::value_ref row[4];
        for (long r = 0; r < narrow; ++r) {
            row[0] = jet::value_ref::of_int(r);
            row[1] = jet::value_ref::of_int(r * 3);
            row[2] = jet::value_ref::of_date(40000.0 + r / 86400.0);
            row[3] = jet::value_ref::of_date(41000.0 + r / 86400.0);
            t.append(row);
        }
        db->close();
        bench::report("narrow", narrow, std::chrono::duration<double>(clock::now() - start).count(), file);
        std::filesystem::remove(file);
    }
    return 0;
}

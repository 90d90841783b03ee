// Appends many rows through the Access destination (dao_recordset::append_record over the Jet
// object model, the path of a conversion) and reports rows/s, MB/s of file written and peak
// memory. Usage: bench_dao_append [wide_rows] [narrow_rows] [folder]
//   wide:   Long, Text(50), Double, Date/Time, Memo of ~200 characters
//   narrow: Long, Long, Date/Time, Date/Time
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dao/dao_database.hpp"
#include "dao/dao_engine.hpp"
#include "udb/udb_record.hpp"

#include "bench_support.hpp"

namespace {

// Builds a date-typed variant by writing the VARIANT's tag and DATE member directly; a DATE counts
// days as a double, so its fraction is the time of day.
ole_variant date_of(double d) {
    ole_variant v;
    v.variant_ptr()->vt = VT_DATE;
    v.variant_ptr()->date = d;
    return v;
}

// The field value carries no column name, so only the order of the add calls in run ties each cell
// to its column in the schema.
void add(udb_record& r, ole_variant v) {
    r.add_value(std::make_unique<udb_field_value>("", 0, std::move(v), false, false));
}

// Creates a new file and a table T of the chosen shape, appends the rows and returns the seconds
// from the first append until the recordset and database are released.
double run(dao_engine& engine, const std::filesystem::path& file, long rows, bool wide) {
    // Each run starts from no file; remove simply returns false when there is none.
    std::filesystem::remove(file);
    auto db = engine.create_db(file.string());
    udb_schema columns;
    if (wide) {
        columns.add_field(udb_field(11, "id", VT_I4, true, false));
        columns.add_field(udb_field(50, "name", VT_BSTR, false, false));
        columns.add_field(udb_field(22, "score", VT_R8, false, false));
        columns.add_field(udb_field(19, "at", VT_DATE, false, false));
        columns.add_field(udb_field(65535, "note", VT_BSTR, false, false));
    } else {
        columns.add_field(udb_field(11, "a", VT_I4, true, false));
        columns.add_field(udb_field(11, "b", VT_I4, false, false));
        columns.add_field(udb_field(19, "c", VT_DATE, false, false));
        columns.add_field(udb_field(19, "d", VT_DATE, false, false));
    }
    auto rs = db->create_table("T", columns, {});
    // The loop overwrites one character of name per row, so the texts differ while keeping 30
    // characters: row 31 sets position 1 to 'f' (31 % 26 = 5).
    std::string name(30, 'n');
    std::string note(200, 'm');
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rows; ++i) {
        udb_record r;
        if (wide) {
            name[i % 30] = char('a' + i % 26);
            add(r, ole_variant(int32_t(i)));
            add(r, ole_variant(name));
            add(r, ole_variant(i * 0.25));
            // One second later per row, since a day has 86400 seconds: row 86400 lies one whole
            // day after row 0.
            add(r, date_of(37834.0 + i / 86400.0));
            add(r, ole_variant(note));
        } else {
            add(r, ole_variant(int32_t(i)));
            add(r, ole_variant(int32_t(i * 7)));
            add(r, date_of(37834.0 + i / 86400.0));
            add(r, date_of(37835.0 + i / 86400.0));
        }
        rs->append_record(r);
    }
    // Both are released before the clock is read, so whatever their destruction does is counted in
    // the returned time.
    rs.reset();
    db.reset();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // atol reads a missing number as 0, and a count of 0 or less skips that shape below.
    long wide = argc > 1 ? std::atol(argv[1]) : 1000000;
    long narrow = argc > 2 ? std::atol(argv[2]) : 4000000;
    std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
    dao_engine engine;
    // If the engine refuses this call, the program ends with status 1 before any file is made.
    if (!engine.set_version_if(0)) return 1;
    if (wide > 0)
        bench::report("wide", wide, run(engine, folder / "bench_dao_wide.mdb", wide, true),
                      folder / "bench_dao_wide.mdb");
    if (narrow > 0)
        bench::report("narrow", narrow, run(engine, folder / "bench_dao_narrow.mdb", narrow, false),
                      folder / "bench_dao_narrow.mdb");
    // The files are removed only after report, which reads their sizes.
    std::filesystem::remove(folder / "bench_dao_wide.mdb");
    std::filesystem::remove(folder / "bench_dao_narrow.mdb");
    return 0;
}

/*
 * Opens a database file read-only through the dao engine and builds a JSON tree of the form
 * {tables:[{name, rows:[{field: value}]}]} from every table whose name does not start with MSys.
 * to_json maps each field's variant type to a JSON null, a string, a number token or a {hex}
 * object. Engine load failures and tk_exception are reported as non-fatal test failures, and the
 * caller then gets a default json_value instead of a partial tree.
 */
#include "our_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "dao/dao_engine.hpp"
#include "ole/ole_variant_time.hpp"
#include "tk/tk_exception.hpp"
#include "udb/udb_database.hpp"

namespace vkp::test {

namespace {

json_value text_value(json_value::kind kind, std::string text) {
    json_value v;
    v.type = kind;
    v.text = std::move(text);
    return v;
}

// VT_EMPTY and VT_NULL both become a default json_value, so the two cannot be told apart in the
// output.
json_value to_json(const udb_field_value& value) {
    static const char digits[] = "0123456789abcdef";
    char buffer[64];
    switch (value.vartype()) {
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_BSTR: return text_value(json_value::kind::string, std::string(value.string_view()));
    case VT_ARRAY | VT_UI1: {
        std::string hex;
        // Each byte becomes two lowercase digits, high nibble first: 171 gives 171>>4 = 10 and
        // 171&15 = 11, so "ab".
        for (std::uint8_t b : value.bytes()) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        json_value object;
        object.type = json_value::kind::object;
        object.members.emplace_back("hex", text_value(json_value::kind::string, hex));
        return object;
    }
    case VT_R4:
        // Nine and seventeen significant digits are enough for a float and a double to read back
        // to the same value.
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value.variant().fltVal));
        return text_value(json_value::kind::number, buffer);
    case VT_R8:
        std::snprintf(buffer, sizeof buffer, "%.17g", value.variant().dblVal);
        return text_value(json_value::kind::number, buffer);
    case VT_DATE: {
        // The stored day and time to the millisecond, as the file holds them (the value's own
        // text rounds to the second and writes a year below 1000 without its zeros).
        const double date = value.variant().date;
        const long day = static_cast<long>(date);
        // The whole part is the day and the fraction the time: 2.5 gives day 2 and 0.5 × 86400000
        // = 43200000 ms, written as 12:00:00.000. The cast truncates toward zero and fabs keeps
        // the time positive, so -1.25 gives day -1 at 06:00.
        long millis = std::lround(std::fabs(date - static_cast<double>(day)) * 86400000.0);
        // Rounding a fraction just below one could reach 86400000, which would print as
        // 24:00:00.000; the clamp keeps it at 23:59:59.999.
        millis = std::min(millis, 86400000L - 1);
        long year = 0, month = 0, mday = 0;
        ole_calendar_of_day(day, year, month, mday);
        std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld.%03ld", year, month, mday,
                      millis / 3600000, millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
        return text_value(json_value::kind::string, buffer);
    }
    // Any other variant type is written as a number token built from the value's own text.
    default: return text_value(json_value::kind::number, value.to_string());
    }
}

}  // namespace

json_value read_with_our_reader(const std::filesystem::path& file) {
    json_value out;
    out.type = json_value::kind::object;
    json_value tables;
    tables.type = json_value::kind::array;
    try {
        dao_engine engine;
        if (!engine.set_version_if(0)) {
            ADD_FAILURE() << "the Access engine could not be loaded";
            return {};
        }
        auto database = engine.open_db(file.string(), udb_mode_read_only, std::string());
        for (const std::string& name : database->tables()) {
            // rfind starting at position 0 only tests the prefix.
            if (name.rfind("MSys", 0) == 0) continue;
            auto records = database->get_table(name, udb_mode_read_only);
            json_value table;
            table.type = json_value::kind::object;
            table.members.emplace_back("name", text_value(json_value::kind::string, name));
            json_value rows;
            rows.type = json_value::kind::array;
            // Rows keep the recordset's order and fields the order values() gives, so comparisons
            // depend on both.
            for (; !records->is_eof(); records->move_next()) {
                udb_record* record = records->get_record();
                json_value row;
                row.type = json_value::kind::object;
                for (const auto& value : record->values()) row.members.emplace_back(value->name, to_json(*value));
                rows.items.push_back(std::move(row));
            }
            table.members.emplace_back("rows", std::move(rows));
            tables.items.push_back(std::move(table));
        }
    } catch (const tk_exception& e) {
        ADD_FAILURE() << "our reader could not read " << file << ": " << e.what();
        return {};
    }
    out.members.emplace_back("tables", std::move(tables));
    return out;
}

}  // namespace vkp::test

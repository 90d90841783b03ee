// Values and definitions shared by the Jet 4 storage engine and the layers above it: column
// types with their on-disk codes, table/column/index definitions, and the cell values written
// (value_ref, a non-owning view) and read back (value, owning).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// The file formats: the format byte of the database definition page (page 0, offset 0x14).
enum class jet_format : uint8_t {
    jet4 = 1,   // Access 2000-2003 (.mdb)
    ace12 = 2,  // Access 2007 (.accdb)
    ace14 = 3,  // Access 2010: the General sort order
    ace16 = 5,  // Access 2016: Large Number
    ace17 = 6,  // Access 2019: Date/Time Extended
};

// The sort order of a text column's index keys (LCID 1033): General (legacy) in Jet 4 and
// Access 2007 files (sort-order version 0), General in Access 2010 and later (version 1).
enum class text_sort_order : uint8_t { general_legacy, general };

// Column type codes as stored in the table definition (Jet 4, and the additions of the Access
// 2007+ formats from complex on).
enum class column_type : uint8_t {
    boolean = 0x01,
    byte = 0x02,
    integer = 0x03,
    long_integer = 0x04,
    currency = 0x05,
    single = 0x06,
    double_float = 0x07,
    date_time = 0x08,
    binary = 0x09,
    text = 0x0A,
    ole = 0x0B,
    memo = 0x0C,
    guid = 0x0F,
    numeric = 0x10,
    complex = 0x12,        // attachments and multi-valued fields: a key into a hidden table
    big_integer = 0x13,    // Large Number: 8-byte little-endian two's complement
    date_time_ext = 0x14,  // Date/Time Extended: 42 ASCII bytes (see date_time_ext.hpp)
};

// True for the types Jet 4 knows (boolean to numeric).
bool is_known_type(uint8_t code);
// Fixed on-disk size of a fixed-length type (boolean 0: it lives in the null mask); 0 for
// variable-length types.
uint16_t fixed_size(column_type type);
bool is_long_value(column_type type);     // memo, ole
bool is_variable(column_type type);       // text, binary, memo, ole
const char* type_name(column_type type);  // "Long Integer", "Text", ...

struct column_def {
    std::string name;  // UTF-8, at most 64 characters
    column_type type = column_type::text;
    uint16_t size = 0;         // bytes as stored: text = 2 * characters, binary = bytes
    uint8_t precision = 18;    // numeric only, 1..28
    uint8_t scale = 0;         // numeric only, 0..precision
    bool auto_number = false;  // long_integer only: Jet's auto-increment
    bool required = false;
    bool allow_zero_length = true;
    bool compressed_unicode = true;                                // text/memo: Access's UnicodeCompression property
    text_sort_order sort_order = text_sort_order::general_legacy;  // text/memo index keys
    std::string default_value;     // Access expression text ("0", "\"abc\"", "Now()"); empty = none
    uint8_t decimal_places = 255;  // Access's DecimalPlaces property; 255 = Auto (not stored)
    // text, while the table is written: a longer value (up to max_text_units) widens the
    // field, its new size kept in the definition, instead of being refused. Not stored.
    bool grows_to_fit = false;
    // While the table is written: not required, so that a null is stored; the column becomes
    // required when the table is finished if no row stored null in it. Not stored.
    bool required_unless_null = false;
};

// The most characters (UTF-16 code units) a Text field holds.
inline constexpr std::size_t max_text_units = 255;

struct index_column {
    uint16_t column = 0;  // position in table_def::columns
    bool ascending = true;
};

// The foreign-key half of a logical index: which side of a relationship it serves and the
// matching index of the other table.
struct index_foreign_key {
    uint8_t side = 0;                    // 0 none, 1 referenced table, 2 referencing table
    uint32_t other_index = 0xFFFFFFFFu;  // logical index number in the other table
    uint32_t other_table = 0;            // table-definition page of the other table
    bool cascade_updates = false;
    bool cascade_deletes = false;
    bool cascade_null = false;  // deletes set the referencing columns to null
};

struct index_def {
    std::string name;
    std::vector<index_column> columns;  // 1..10
    bool primary = false;
    bool unique = false;
    bool ignore_nulls = false;
    bool required = false;
    index_foreign_key foreign_key = {};  // defaulted, so that shorter brace lists stay valid
};

// Relationship attribute bits: DAO's Relation.Attributes, stored as MSysRelationships.grbit.
namespace relation_flag {
inline constexpr uint32_t unique = 0x00000001;        // one to one
inline constexpr uint32_t dont_enforce = 0x00000002;  // no referential integrity
inline constexpr uint32_t update_cascade = 0x00000100;
inline constexpr uint32_t delete_cascade = 0x00001000;
// Deleting a referenced row sets the referencing columns to null (Jet SQL's ON DELETE SET NULL).
inline constexpr uint32_t delete_set_null = 0x00002000;
}  // namespace relation_flag

// A relationship between two tables: the referencing table's columns take their values from
// the referenced table's columns, pair by pair.
struct relationship_def {
    std::string name;
    std::string table;                 // referencing table
    std::vector<std::string> columns;  // in key order
    std::string referenced_table;
    std::vector<std::string> referenced_columns;  // paired with columns
    uint32_t flags = 0;                           // relation_flag bits
    bool enforced() const { return (flags & relation_flag::dont_enforce) == 0; }
};

struct table_def {
    std::string name;
    std::vector<column_def> columns;
    std::vector<index_def> indexes;
};

// One entry of database::tables(): every table definition of the catalog, system ones too.
struct table_info {
    std::string name;
    uint32_t id = 0;     // MSysObjects Id (= first table-definition page for tables)
    uint32_t flags = 0;  // MSysObjects Flags: 0x80000000 / 0x00000002 system, 0x8 hidden
    uint32_t tdef_page = 0;
    bool system() const { return (flags & 0x80000002u) != 0; }
};

// Exact decimal: value = (negative ? -1 : 1) * magnitude / 10^scale, magnitude < 2^128.
struct decimal_value {
    bool negative = false;
    uint8_t scale = 0;
    uint64_t high = 0;  // upper 64 bits of the magnitude
    uint64_t low = 0;   // lower 64 bits
    bool operator==(const decimal_value&) const = default;
};

// Windows GUID in its memory (and on-disk) byte order: Data1..Data3 little-endian, Data4 as is.
using guid_bytes = std::array<uint8_t, 16>;

enum class value_kind : uint8_t {
    null,
    boolean,
    integer,    // byte, integer, long_integer, big_integer
    floating,   // single, double_float
    currency,   // int64 count of 1/10000
    date_time,  // OLE date: days since 1899-12-30
    text,       // UTF-8
    binary,     // binary, ole
    guid,
    decimal,
    date_time_ext,  // in `i`: 100-ns ticks since 0001-01-01 00:00:00
};

// A non-owning view of one cell to write. The referenced text/bytes must stay alive until the
// append call returns. The kind must suit the column type (the object model converts values
// before they get here); mismatches are refused with a Jet error.
struct value_ref {
    value_kind kind = value_kind::null;
    bool b = false;
    int64_t i = 0;  // integer, currency, date_time_ext
    double d = 0;   // floating, date_time
    std::string_view text;
    std::span<const uint8_t> bytes;  // binary; guid (16 bytes)
    decimal_value dec;

    static value_ref null() { return {}; }
    static value_ref of_bool(bool v) {
        value_ref r;
        r.kind = value_kind::boolean;
        r.b = v;
        return r;
    }
    static value_ref of_int(int64_t v) {
        value_ref r;
        r.kind = value_kind::integer;
        r.i = v;
        return r;
    }
    static value_ref of_double(double v) {
        value_ref r;
        r.kind = value_kind::floating;
        r.d = v;
        return r;
    }
    static value_ref of_currency(int64_t ten_thousandths) {
        value_ref r;
        r.kind = value_kind::currency;
        r.i = ten_thousandths;
        return r;
    }
    static value_ref of_date(double ole_date) {
        value_ref r;
        r.kind = value_kind::date_time;
        r.d = ole_date;
        return r;
    }
    static value_ref of_date_ext(int64_t ticks) {
        value_ref r;
        r.kind = value_kind::date_time_ext;
        r.i = ticks;
        return r;
    }
    static value_ref of_text(std::string_view utf8) {
        value_ref r;
        r.kind = value_kind::text;
        r.text = utf8;
        return r;
    }
    static value_ref of_binary(std::span<const uint8_t> v) {
        value_ref r;
        r.kind = value_kind::binary;
        r.bytes = v;
        return r;
    }
    static value_ref of_guid(const guid_bytes& g) {
        value_ref r;
        r.kind = value_kind::guid;
        r.bytes = g;
        return r;
    }
    static value_ref of_decimal(const decimal_value& v) {
        value_ref r;
        r.kind = value_kind::decimal;
        r.dec = v;
        return r;
    }
    bool is_null() const { return kind == value_kind::null; }
};

// An owning cell value read back from a file.
struct value {
    value_kind kind = value_kind::null;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    std::string text;            // UTF-8
    std::vector<uint8_t> bytes;  // binary, ole, guid (16 bytes, storage order)
    decimal_value dec;

    bool is_null() const { return kind == value_kind::null; }
    value_ref ref() const;  // a view of this value, valid while it lives
    bool operator==(const value&) const = default;
};

// The proleptic Gregorian calendar, counted in days from 1970-01-01 (day 0): the one calendar
// routine of the engine's date texts and Date/Time Extended values.
int64_t days_from_civil(int year, unsigned month, unsigned day);
void civil_from_days(int64_t days, int& year, unsigned& month, unsigned& day);

// "YYYY-MM-DD HH:MM:SS" of an OLE date (days since 1899-12-30; before that day the fraction
// still counts forward from the start of the day), the form the readers and mdbdump show.
std::string date_time_text(double ole_date);

// Text form used by mdbdump and the tests: numbers in C locale, dates "YYYY-MM-DD HH:MM:SS",
// currency/decimal exact, binary in lower-case hex, GUID "{XXXXXXXX-...}", null as "".
std::string to_display_text(const value& v, column_type type);

}  // namespace jet

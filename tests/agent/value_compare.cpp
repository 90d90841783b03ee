/*
 * Compares one MySQL column value with the JSON an .mdb reader produced, returning "" on agreement
 * or an "expected X, read Y" text. compare_value first maps NULL and unconvertible dates to an
 * expected null, then binary columns to hex. Otherwise it dispatches on the MySQL field type. The
 * anonymous-namespace helpers build the hex text, test dates and binary columns, and describe the
 * read value.
 */
#include "value_compare.hpp"

#include <cmath>
#include <cstdlib>
#include <mysql.h>

namespace vkp::test {

namespace {

// Two lowercase digits per byte, high nibble first: byte 0xA5 gives "a5". An empty input gives "".
std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A date the conversion leaves null: a zero year, month or day, a day the month does not have
// (servers with ALLOW_INVALID_DATES store them) or a year before 100, where Access's dates start.
bool is_zero_date(const std::string& text) {
    // Fields come from fixed offsets 0, 5 and 8, and atoi turns non-digits into 0. Trace
    // "1900-02-29": 1900 is divisible by 100 but not 400, so it is not a leap year; 29 > 28 and
    // the date counts as null.
    if (text.size() < 10) return false;
    const int year = std::atoi(text.substr(0, 4).c_str()), month = std::atoi(text.substr(5, 2).c_str()),
              day = std::atoi(text.substr(8, 2).c_str());
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || month < 1 || month > 12 || day < 1) return true;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day > (month == 2 && leap ? 29 : days[month - 1]);
}

std::string describe(const json_value& v) {
    switch (v.type) {
    case json_value::kind::null: return "null";
    case json_value::kind::boolean: return v.boolean ? "true" : "false";
    case json_value::kind::number: return v.text;
    case json_value::kind::string: return "\"" + v.text + "\"";
    // Objects and arrays are not spelled out in the message.
    default: return "(structure)";
    }
}

std::string mismatch(const std::string& expected, const json_value& got) {
    return "expected " + expected + ", read " + describe(got);
}

bool is_binary(const sql_column& c) {
    switch (c.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    // Charset number 63 is MySQL's binary character set, which tells BLOB and BINARY columns apart
    // from TEXT and CHAR columns sharing these type codes.
    case MYSQL_TYPE_STRING: return c.charsetnr == 63;
    default: return false;
    }
}

}  // namespace

// Drops the sign, trailing fraction zeros with a bare point, and leading integer zeros. A bare
// fraction gets a leading 0, and zero loses its minus. Trace "-0.0": "0.0", then "0", and negative
// is cleared. Only texts with a point lose trailing zeros, so "100" stays "100".
std::string normalize_decimal(const std::string& text) {
    std::string s = text;
    bool negative = !s.empty() && s[0] == '-';
    if (negative || (!s.empty() && s[0] == '+')) s.erase(0, 1);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    while (s.size() > 1 && s[0] == '0' && s[1] != '.') s.erase(0, 1);
    if (s.empty() || s[0] == '.') s = "0" + s;
    if (s == "0") negative = false;
    return negative ? "-" + s : s;
}

std::string compare_value(const sql_column& column, const std::optional<std::string>& value, const json_value& got) {
    if (!value || ((column.type == MYSQL_TYPE_DATE || column.type == MYSQL_TYPE_DATETIME ||
                    column.type == MYSQL_TYPE_TIMESTAMP) &&
                   is_zero_date(*value))) {
        return got.is_null() ? "" : mismatch("null", got);
    }
    const std::string& v = *value;
    if (is_binary(column)) {
        // The reader must give an object whose hex member equals the lowercase hex of the MySQL
        // bytes.
        const json_value& hex = got["hex"];
        if (got.type != json_value::kind::object || hex.text != to_hex(v)) return mismatch("hex " + to_hex(v), got);
        return "";
    }
    switch (column.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // Compared as normalized text, so "12.50" from MySQL matches a read 12.5. A string from
        // the reader is accepted as well as a number.
        if ((got.type != json_value::kind::number && got.type != json_value::kind::string) ||
            normalize_decimal(got.text) != normalize_decimal(v))
            return mismatch(v, got);
        return "";
    case MYSQL_TYPE_FLOAT:
        // Both sides are parsed as float, so a value read back as a double matches once rounded to
        // single precision.
        if (got.type != json_value::kind::number ||
            std::strtof(got.text.c_str(), nullptr) != std::strtof(v.c_str(), nullptr))
            return mismatch(v, got);
        return "";
    case MYSQL_TYPE_DOUBLE:
        if (got.type != json_value::kind::number ||
            std::strtod(got.text.c_str(), nullptr) != std::strtod(v.c_str(), nullptr))
            return mismatch(v, got);
        return "";
    case MYSQL_TYPE_BIT: {
        // The bytes of the bits, most significant first: Yes/No reads as a boolean, a byte or
        // a number as its value.
        unsigned long long bits = 0;
        // BIT arrives as big-endian bytes: bytes 0x01 0x02 give 258.
        for (unsigned char c : v) bits = (bits << 8) | c;
        if (got.type == json_value::kind::boolean) {
            if (got.boolean != (bits != 0)) return mismatch(std::to_string(bits), got);
            return "";
        }
        if (got.type != json_value::kind::number || got.text != std::to_string(bits))
            return mismatch(std::to_string(bits), got);
        return "";
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        // The reader prints an ISO text, "2021-01-01T08:00:00.000Z".
        std::string expected = v.size() == 10 ? v + " 00:00:00" : v.substr(0, 19);
        std::string read = got.text.size() >= 19 ? got.text.substr(0, 19) : got.text;
        if (read.size() == 19) read[10] = ' ';
        if (got.type != json_value::kind::string || read != expected) return mismatch(expected, got);
        return "";
    }
    default:
        // Everything else is text compared byte for byte, quoted in the message.
        if (got.type != json_value::kind::string || got.text != v) return mismatch("\"" + v + "\"", got);
        return "";
    }
}

}  // namespace vkp::test

#include "sql/sql_literal.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ole/ole_date.hpp"
#include "ole/ole_decimal.hpp"
#include "ole/ole_variant_time.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_native_type.hpp"
#include "tk/tk_log.hpp"

namespace {

template <class Number>
void append_number(std::string& out, Number value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <class Real>
void append_real(std::string& out, Real value) {
    if (!std::isfinite(value))
        throw sql_exception("The value " + std::to_string(value) + " cannot be stored in a MySQL column", 0);
    append_number(out, value);
}

// value in exactly `width` decimal digits, zeros in front (value < 10^width).
char* put_digits(char* p, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    return p + width;
}

// Currency: a 64-bit count of ten-thousandths, written exactly.
void append_currency(std::string& out, std::int64_t units) {
    const bool negative = units < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
    if (negative) out += '-';
    append_number(out, magnitude / 10000);
    char fraction[5] = {'.'};
    put_digits(fraction + 1, static_cast<unsigned>(magnitude % 10000), 4);
    out.append(fraction, sizeof fraction);
}

// The date at its whole second: a DATETIME keeps no fraction, and rounding 23:59:59.9999 up
// would carry into the next day. A time read as a hair below a whole second (the double's
// error, not a fraction of the user's) still counts as that second. The time of day of a date
// before 1899-12-30 runs away from zero, as the day does.
DATE whole_second(DATE date) {
    const double day = std::trunc(date);
    const double fraction = std::fabs(date - day);
    const double second = std::min(std::floor(fraction * 86400 + 1e-6), 86399.0);
    return date < 0 ? day - second / 86400 : day + second / 86400;
}

void append_date(std::string& out, DATE date, bool quoted) {
    SYSTEMTIME t{};
    if (!std::isfinite(date) || !VariantTimeToSystemTime(whole_second(date), &t))
        throw sql_exception("The date value " + std::to_string(date) + " is out of range", 0);
    // 'YYYY-MM-DD HH:MM:SS' (the model's years are 100 to 9999).
    char text[21];
    char* p = text;
    *p++ = '\'';
    p = put_digits(p, t.wYear, 4);
    *p++ = '-';
    p = put_digits(p, t.wMonth, 2);
    *p++ = '-';
    p = put_digits(p, t.wDay, 2);
    *p++ = ' ';
    p = put_digits(p, t.wHour, 2);
    *p++ = ':';
    p = put_digits(p, t.wMinute, 2);
    *p++ = ':';
    p = put_digits(p, t.wSecond, 2);
    *p++ = '\'';
    if (quoted) out.append(text, sizeof text);
    else out.append(text + 1, sizeof text - 2);
}

// Bytes as LOAD DATA reads them back with ESCAPED BY '\\': the escape character itself, the
// field and line ends, and NUL (which \0 reads back as NUL) are escaped.
void append_escaped(std::string& out, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char escape = 0;
        switch (bytes[i]) {
        case '\\': escape = '\\'; break;
        case '\t': escape = 't'; break;
        case '\n': escape = 'n'; break;
        case '\0': escape = '0'; break;
        default: continue;
        }
        out.append(bytes.data() + start, i - start);
        out += '\\';
        out += escape;
        start = i + 1;
    }
    out.append(bytes.data() + start, bytes.size() - start);
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    out += "X'";
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
    out += '\'';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An Access default may be written as an expression: =0, ="abc".
std::string without_equals(std::string text) {
    if (!text.empty() && text.front() == '=') text = trimmed(std::string_view(text).substr(1));
    return text;
}

std::optional<std::string> integer_default(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || std::to_string(value) != text) return std::nullopt;
    return text;
}

std::optional<std::string> bool_default(const std::string& text) {
    const std::string word = upper(text);
    if (word == "-1" || word == "1" || word == "TRUE" || word == "YES" || word == "ON") return "1";
    if (word == "0" || word == "FALSE" || word == "NO" || word == "OFF") return "0";
    return std::nullopt;
}

std::optional<std::string> real_default(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    // Only plain decimal notation: no hexadecimal floats, no "inf" and "nan" words.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-.eE", c)) return std::nullopt;
    return text;
}

std::optional<std::string> date_default(const std::string& text) {
    TK_LOG(1, "Got DATE def value");
    const std::string word = upper(text);
    if (word == "NOW()") return std::string("CURRENT_TIMESTAMP");
    if (word == "DATE()") return std::string("CURRENT_DATE");
    ole_date date(text);
    if (date.date_time_kind() != ole_date::date_and_time && date.date_time_kind() != ole_date::date_only)
        return std::nullopt;
    std::string canonical = date.text();
    TK_LOG(1, "After canonization: %s", canonical.c_str());
    return "'" + canonical + "'";
}

}  // namespace

void sql_append_quoted(std::string& statement, MYSQL* handle, std::string_view text) {
    statement += '\'';
    const std::size_t start = statement.size();
    statement.resize(start + 2 * text.size() + 1);
    const unsigned long written = mysql_real_escape_string(handle, statement.data() + start, text.data(),
                                                           static_cast<unsigned long>(text.size()));
    statement.resize(start + written);
    statement += '\'';
}

void to_mysql_str(std::string& out, MYSQL* handle, const ole_variant& value) {
    const VARIANT& v = value.variant();
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: out += "NULL"; return;
    case VT_BSTR: sql_append_quoted(out, handle, value.string_view()); return;
    case VT_ARRAY | VT_UI1: append_hex(out, value.bytes()); return;
    case VT_BOOL: out += v.boolVal ? '1' : '0'; return;
    case VT_I1: append_number(out, static_cast<int>(static_cast<signed char>(v.cVal))); return;
    case VT_UI1: append_number(out, static_cast<unsigned>(v.bVal)); return;
    case VT_I2: append_number(out, static_cast<int>(v.iVal)); return;
    case VT_UI2: append_number(out, static_cast<unsigned>(v.uiVal)); return;
    case VT_I4:
    case VT_INT: append_number(out, static_cast<long>(v.lVal)); return;
    case VT_UI4:
    case VT_UINT: append_number(out, static_cast<unsigned long>(v.ulVal)); return;
    case VT_I8: append_number(out, static_cast<long long>(v.llVal)); return;
    case VT_UI8: append_number(out, static_cast<unsigned long long>(v.ullVal)); return;
    case VT_R4: append_real(out, v.fltVal); return;
    case VT_R8: append_real(out, v.dblVal); return;
    case VT_CY: append_currency(out, v.cyVal.int64); return;
    case VT_DECIMAL: out += ole_decimal_to_text(v.decVal); return;
    case VT_DATE: append_date(out, v.date, true); return;
    default:
        // Anything else is written as the text the system makes of it.
        sql_append_quoted(out, handle, value.to_string());
        return;
    }
}

void sql_append_load_field(std::string& out, const ole_variant& value) {
    const VARIANT& v = value.variant();
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: out += "\\N"; return;
    case VT_BSTR: append_escaped(out, value.string_view()); return;
    case VT_ARRAY | VT_UI1: {
        const auto bytes = value.bytes();
        append_escaped(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    case VT_BOOL:
        if (v.boolVal) out += '\x01';
        else out += "\\0";
        return;
    case VT_DATE: append_date(out, v.date, false); return;
    case VT_DECIMAL:
    case VT_CY:
    case VT_R4:
    case VT_R8:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: to_mysql_str(out, nullptr, value); return;
    default: append_escaped(out, value.to_string()); return;
    }
}

std::string to_mysql_str(MYSQL* handle, const ole_variant& value) {
    std::string out;
    to_mysql_str(out, handle, value);
    return out;
}

std::optional<std::string> make_mysql_def_val(const udb_field& field, MYSQL* handle) {
    // The empty text is a default of its own (Access's ""), not the absence of one.
    if (field.vartype == VT_BSTR && field.def_value.vartype() == VT_BSTR && field.def_value.string_view().empty() &&
        !sql_is_long_column(field))
        return std::string("''");
    if (!field.has_default()) {
        TK_LOG(1, "Got empty def value");
        return std::nullopt;
    }
    const std::string raw = field.def_value.to_string();
    TK_LOG(1, "make_mysql_def_val(%s)", raw.c_str());
    if (sql_is_long_column(field)) return std::nullopt;
    switch (field.vartype) {
    case VT_BOOL: return bool_default(without_equals(trimmed(raw)));
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: return real_default(without_equals(trimmed(raw)));
    case VT_DATE: return date_default(without_equals(trimmed(raw)));
    case VT_BLOB:
    case VT_BLOB_OBJECT: return std::nullopt;
    default:
        if (sql_is_integer_type(field.vartype)) return integer_default(without_equals(trimmed(raw)));
        if (field.vartype != VT_BSTR) return std::nullopt;
        TK_LOG(1, "Got BSTR def value: %s", raw.c_str());
        return to_mysql_str(handle, ole_variant(raw));
    }
}

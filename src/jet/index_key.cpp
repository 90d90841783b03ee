// Key bytes of the non-text column types; the layout is described in index_key.hpp.
#include "jet/index_key.hpp"

#include <bit>
#include <cstring>

#include "jet/date_time_ext.hpp"
#include "jet/jet_errors.hpp"

namespace jet {
namespace {

constexpr char flag_value_asc = 0x7F;
constexpr char flag_value_desc = char(0x80);
constexpr char flag_null_asc = 0x00;
constexpr char flag_null_desc = char(0xFF);

void put_flag(std::string& key, bool ascending) { key.push_back(ascending ? flag_value_asc : flag_value_desc); }

void invert_from(std::string& key, std::size_t from) {
    for (std::size_t i = from; i < key.size(); ++i) key[i] = char(~uint8_t(key[i]));
}

// The value flag, then the top `bytes` bytes of t, most significant first, in one append.
void put_top_bytes(std::string& key, bool ascending, uint64_t t, int bytes) {
    char out[9];
    out[0] = ascending ? flag_value_asc : flag_value_desc;
    if constexpr (std::endian::native == std::endian::little) t = __builtin_bswap64(t);
    std::memcpy(out + 1, &t, 8);
    key.append(out, std::size_t(bytes) + 1);
}

// Big-endian two's complement of the low `bytes` bytes of v, sign bit flipped.
void put_signed(std::string& key, int64_t v, int bytes, bool ascending) {
    uint64_t t = (uint64_t(v) << (64 - 8 * bytes)) ^ (uint64_t(1) << 63);
    if (!ascending) t = ~t;
    put_top_bytes(key, ascending, t, bytes);
}

// The low `bytes` bytes of an IEEE value's bits: negative values inverted, positive ones with
// the sign bit set, so that the bytes sort as the numbers do.
void put_float_bits(std::string& key, uint64_t bits, int bytes, bool ascending) {
    uint64_t t = bits << (64 - 8 * bytes);
    t = (t >> 63) != 0 ? ~t : t ^ (uint64_t(1) << 63);
    if (!ascending) t = ~t;
    put_top_bytes(key, ascending, t, bytes);
}

void put_segments(std::string& key, const uint8_t* data, std::size_t len, bool ascending) {
    put_flag(key, ascending);
    for (std::size_t at = 0; at < len; at += 8) {
        std::size_t n = std::min<std::size_t>(8, len - at);
        std::size_t from = key.size();
        key.append(reinterpret_cast<const char*>(data + at), n);
        key.append(8 - n, '\0');
        bool more = at + 8 < len;
        if (!ascending) invert_from(key, from);
        key.push_back(more ? char(0x09) : char(ascending ? n : uint8_t(~n)));
    }
}

void put_decimal(std::string& key, const decimal_value& d, bool ascending, jet_format format) {
    put_flag(key, ascending);
    std::size_t from = key.size();
    key.push_back(char(d.negative ? 0x80 : 0x00));
    for (int i = 7; i >= 0; --i) key.push_back(char(uint8_t(d.high >> (8 * i))));
    for (int i = 7; i >= 0; --i) key.push_back(char(uint8_t(d.low >> (8 * i))));
    if (format == jet_format::jet4) {
        // Jet 4's legacy decimal order: inverted when the sign matches the direction, then the
        // sign byte set (not inverted for descending columns).
        if (d.negative == ascending) invert_from(key, from);
        key[from] = char(d.negative ? 0x00 : 0xFF);
        return;
    }
    // Access 2007 and later: the sign byte set first, so descending keys invert it too.
    key[from] = char(0xFF);
    if (d.negative == ascending) invert_from(key, from);
}

// The value as stored in a column of `scale` decimals: magnitude multiplied up, or divided
// down rounding half away from zero.
decimal_value at_scale(decimal_value d, uint8_t scale) {
    unsigned __int128 m = (static_cast<unsigned __int128>(d.high) << 64) | d.low;
    for (; d.scale < scale; ++d.scale) m *= 10;
    for (; d.scale > scale; --d.scale) {
        unsigned rest = unsigned(m % 10);
        m /= 10;
        if (d.scale == scale + 1 && rest >= 5) ++m;
    }
    d.high = uint64_t(m >> 64);
    d.low = uint64_t(m);
    if (m == 0) d.negative = false;
    return d;
}

[[noreturn]] void mismatch() { throw jet_error(jet_error_code::data_type_mismatch); }

bool numeric_kind(value_kind k) {
    return k == value_kind::integer || k == value_kind::floating || k == value_kind::currency ||
           k == value_kind::date_time || k == value_kind::boolean;
}

double as_double(const value_ref& v) {
    switch (v.kind) {
    case value_kind::floating:
    case value_kind::date_time: return v.d;
    case value_kind::integer: return double(v.i);
    case value_kind::currency: return double(v.i) / 10000.0;
    case value_kind::boolean: return v.b ? -1.0 : 0.0;
    default: mismatch();
    }
}

int64_t as_integer(const value_ref& v) {
    switch (v.kind) {
    case value_kind::integer: return v.i;
    case value_kind::boolean: return v.b ? -1 : 0;
    default: mismatch();
    }
}

}  // namespace

bool is_indexable(column_type type) { return type != column_type::ole; }

void append_column_key(std::string& key, const column_def& column, const value_ref& v, bool ascending,
                       jet_format format) {
    const column_type type = column.type;
    if (type == column_type::boolean) {
        bool truth = v.kind == value_kind::boolean ? v.b : (v.kind == value_kind::null ? false : as_integer(v) != 0);
        put_flag(key, ascending);
        key.push_back(char((truth == ascending) ? 0x00 : 0xFF));
        return;
    }
    if (v.is_null()) {
        key.push_back(ascending ? flag_null_asc : flag_null_desc);
        return;
    }
    switch (type) {
    case column_type::byte:
        put_flag(key, ascending);
        key.push_back(char(ascending ? uint8_t(as_integer(v)) : uint8_t(~uint8_t(as_integer(v)))));
        return;
    case column_type::integer: put_signed(key, as_integer(v), 2, ascending); return;
    case column_type::long_integer: put_signed(key, as_integer(v), 4, ascending); return;
    case column_type::currency:
        if (v.kind == value_kind::currency) put_signed(key, v.i, 8, ascending);
        else if (v.kind == value_kind::integer) put_signed(key, v.i * 10000, 8, ascending);
        else mismatch();
        return;
    case column_type::single: {
        if (!numeric_kind(v.kind)) mismatch();
        float f = float(as_double(v));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put_float_bits(key, bits, 4, ascending);
        return;
    }
    case column_type::double_float:
    case column_type::date_time: {
        if (!numeric_kind(v.kind)) mismatch();
        double d = as_double(v);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put_float_bits(key, bits, 8, ascending);
        return;
    }
    case column_type::text:
    case column_type::memo:
        if (v.kind != value_kind::text) mismatch();
        append_text_key_utf8(key, v.text, ascending, column.sort_order);
        return;
    case column_type::binary:
        // Text given for a binary column is stored as its bytes.
        if (v.kind == value_kind::text) {
            put_segments(key, reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size(), ascending);
            return;
        }
        if (v.kind != value_kind::binary && v.kind != value_kind::guid) mismatch();
        put_segments(key, v.bytes.data(), v.bytes.size(), ascending);
        return;
    case column_type::guid: {
        if ((v.kind != value_kind::guid && v.kind != value_kind::binary) || v.bytes.size() != 16) mismatch();
        const uint8_t* g = v.bytes.data();
        // Storage order has the first three groups little-endian; keys use the text order.
        uint8_t text_order[16] = {g[3], g[2], g[1],  g[0],  g[5],  g[4],  g[7],  g[6],
                                  g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]};
        put_segments(key, text_order, 16, ascending);
        return;
    }
    case column_type::numeric:
        if (v.kind == value_kind::decimal) {
            put_decimal(key, at_scale(v.dec, column.scale), ascending, format);
        } else if (v.kind == value_kind::integer) {
            decimal_value d;
            d.negative = v.i < 0;
            d.low = d.negative ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i);
            put_decimal(key, at_scale(d, column.scale), ascending, format);
        } else {
            mismatch();
        }
        return;
    case column_type::big_integer: put_signed(key, as_integer(v), 8, ascending); return;
    // An attachment or multi-valued field holds a Long key into its hidden table.
    case column_type::complex: put_signed(key, as_integer(v), 4, ascending); return;
    case column_type::date_time_ext: {
        if (v.kind != value_kind::date_time_ext || v.i < 0 || v.i > max_date_time_ext_ticks) mismatch();
        uint8_t stored[date_time_ext_size];
        encode_date_time_ext(v.i, stored);
        put_segments(key, stored, date_time_ext_size, ascending);
        return;
    }
    case column_type::ole: throw jet_error(jet_error_code::invalid_field_type);
    case column_type::boolean: break;
    }
    mismatch();
}

void make_index_key(std::string& key, const table_def& table, const index_def& def, std::span<const value_ref> row,
                    jet_format format) {
    key.clear();
    for (const index_column& ic : def.columns) {
        append_column_key(key, table.columns[ic.column], row[ic.column], ic.ascending, format);
    }
}

}  // namespace jet

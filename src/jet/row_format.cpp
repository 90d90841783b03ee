/*
 * Converts table definitions into row layouts and rows between values and Jet's row bytes.
 * plan_tdef builds the definition of a new table; layout_of turns a stored definition into the
 * per-column facts that row code uses, ordered by column number. row_encoder works in two calls
 * for each row: prepare checks and converts every value, places each long value in the row or out
 * of it, and returns the row's size; write then fills a buffer of that size from the cells that
 * prepare left. A row holds its column count, the fixed area, the variable data, then an end
 * offset, the variable offsets from last to first, their count, and finally the null mask.
 * decode_row reads that layout back and follows long value references through the page file.
 */
#include "jet/row_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "jet/date_time_ext.hpp"
#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/long_value.hpp"
#include "jet/table.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

using u128 = unsigned __int128;

// Exact in 128 bits up to 10^38.
u128 pow10(unsigned n) {
    u128 v = 1;
    while (n--) v *= 10;
    return v;
}

[[noreturn]] void damaged(const char* check) { throw jet_format_error(check); }

// Sizes of the row's bookkeeping fields (see the layout in row_format.hpp).
constexpr std::size_t row_count_bytes = 2;
constexpr std::size_t row_eod_bytes = 2;
constexpr std::size_t row_offset_bytes = 2;
constexpr std::size_t row_var_count_bytes = 2;

// One bit per column, rounded up: 9 columns need 2 bytes.
constexpr std::size_t null_mask_bytes(std::size_t columns) { return (columns + 7) / 8; }

// Brings a decimal to the column's scale (rounding half away from zero) and checks precision.
decimal_value to_column_decimal(decimal_value v, const column_layout& c) {
    // The magnitude is 128 bits from high and low; the sign is kept apart and applied at the end.
    u128 mag = (u128(v.high) << 64) | v.low;
    if (v.scale < c.scale) {
        unsigned n = c.scale - v.scale;
        // Raising the scale multiplies, after a check that the product fits: 1.5 at scale 1
        // becomes 1500 at scale 3.
        if (n > 38 || mag > std::numeric_limits<u128>::max() / pow10(n))
            throw jet_error(jet_error_code::numeric_overflow);
        mag *= pow10(n);
    } else if (v.scale > c.scale) {
        unsigned n = v.scale - c.scale;
        // Any 128-bit magnitude is below 10^39, so lowering the scale by more than 38 digits
        // always rounds to 0.
        if (n > 38) {
            mag = 0;
        } else {
            u128 div = pow10(n);
            u128 rest = mag % div;
            mag /= div;
            // The magnitude is rounded half up, which is half away from zero once the sign is
            // applied: 1.25 to scale 1 gives 1.3, and -1.25 gives -1.3.
            if (rest * 2 >= div) ++mag;
        }
    }
    // Precision 5 allows magnitudes up to 99999 at the column's scale.
    if (mag >= pow10(c.precision)) throw jet_error(jet_error_code::numeric_overflow);
    decimal_value out;
    // A value that rounds to zero loses its sign.
    out.negative = v.negative && mag != 0;
    out.scale = c.scale;
    out.high = uint64_t(mag >> 64);
    out.low = uint64_t(mag);
    return out;
}

// Byte of a text column's sort-order bytes (LCID, 0, version) that holds the version.
constexpr std::size_t sort_version_at = 3;
constexpr uint8_t general_sort_version = 1;
// Extra-flag bits of a calculated field (Access 2010 and later): its stored value carries a
// header before the result, whose type is in the column's properties.
constexpr uint8_t calculated_ext_flags = 0xC0;

// A non-empty result names what the reader skips for this column; the empty string means the
// column is decoded. big_integer and date_time_ext count as readable even when is_known_type
// rejects them.
const char* unread_kind(const tdef_column& c) {
    if (c.ext_flags & calculated_ext_flags) return "calculated fields";
    switch (column_type(c.type)) {
    case column_type::complex: return "attachment and multi-valued fields";
    case column_type::big_integer:
    case column_type::date_time_ext: return "";
    default: return is_known_type(c.type) ? "" : "fields of an unknown type";
    }
}

}  // namespace

tdef plan_tdef(const table_def& def, bool system) {
    // A table needs 1 to 255 columns.
    if (def.columns.empty() || def.columns.size() > 255) throw jet_error(jet_error_code::too_many_fields);
    tdef t;
    t.table_type = system ? table_type_system : table_type_user;
    uint16_t fixed_offset = 0;
    uint16_t var_index = 0;
    for (std::size_t k = 0; k < def.columns.size(); ++k) {
        const column_def& c = def.columns[k];
        // Large Number and Date/Time Extended are written where the file's format holds them
        // (the database checks that); attachments and multi-valued fields never.
        const bool ace_type = c.type == column_type::big_integer || c.type == column_type::date_time_ext;
        if ((!is_known_type(uint8_t(c.type)) && !ace_type) || uint8_t(c.type) == 0x0D)
            throw jet_error(jet_error_code::invalid_field_type);
        tdef_column col;
        col.type = uint8_t(c.type);
        col.number = uint16_t(k);
        // User tables record each column's position here; system tables record 0.
        col.other_index = system ? 0 : uint16_t(k);
        col.name = c.name;
        bool variable = is_variable(c.type);
        col.flags =
            uint8_t((variable ? 0 : column_flag::fixed) | column_flag::updatable | (system ? column_flag::system : 0));
        if (system && c.type == column_type::binary && (c.name == "Owner" || c.name == "SID"))
            col.flags |= column_flag::system_binary;
        // Auto-number works only on Long Integer (auto_long) and GUID (auto_guid); on any other
        // type it is an invalid field type.
        if (c.auto_number) {
            if (c.type == column_type::long_integer) col.flags |= column_flag::auto_long;
            else if (c.type == column_type::guid) col.flags |= column_flag::auto_guid;
            else throw jet_error(jet_error_code::invalid_field_type);
        }
        if (c.type == column_type::numeric) {
            // Precision must be 1 to 28 and the scale no larger than it; both go into misc bytes 0
            // and 1, which layout_of reads back.
            if (c.precision < 1 || c.precision > 28 || c.scale > c.precision)
                throw jet_error(jet_error_code::invalid_field_type);
            col.misc[0] = c.precision;
            col.misc[1] = c.scale;
            col.misc[2] = col.misc[3] = 0;
        }
        // The 0x01 extra flag is what layout_of reads back as compress.
        if ((c.type == column_type::text || c.type == column_type::memo) && c.compressed_unicode) col.ext_flags = 0x01;
        // The sort-order version byte (bytes 11-14: LCID, 0, version): 1 for the General order.
        // Access writes it on text and memo columns of user tables, and on every column of the
        // system tables its engine makes.
        const bool textual = c.type == column_type::text || c.type == column_type::memo;
        // Numeric columns are left out because their misc bytes hold the precision and scale.
        if (c.sort_order == text_sort_order::general && c.type != column_type::numeric && (textual || system))
            col.misc[3] = 1;
        if (variable) {
            // Variable columns take consecutive slots in column order.
            col.var_index = var_index++;
            if (c.type == column_type::text) {
                if (c.size < 2 || c.size > 510) throw jet_error(jet_error_code::invalid_field_type);
                // Text length is in bytes of UTF-16, kept even: a size of 255 becomes 254.
                col.length = uint16_t(c.size & ~1u);
            } else if (c.type == column_type::binary) {
                if (c.size < 1 || c.size > 510) throw jet_error(jet_error_code::invalid_field_type);
                col.length = c.size;
            }
        } else {
            col.var_index = var_index;  // Access writes the next free slot for fixed columns
            // Booleans live in the null mask, so their offset is 0 and their length 1 whatever the
            // running offset is.
            col.fixed_offset = c.type == column_type::boolean ? 0 : fixed_offset;
            col.length = c.type == column_type::boolean ? 1 : fixed_size(c.type);
            fixed_offset = uint16_t(fixed_offset + fixed_size(c.type));
        }
        t.columns.push_back(std::move(col));
    }
    t.max_columns = uint16_t(def.columns.size());
    // var_columns equals the number of slots handed out above.
    t.var_columns = var_index;
    return t;
}

row_layout layout_of(const tdef& def) {
    row_layout layout;
    layout.max_columns = def.max_columns;
    layout.var_columns = def.var_columns;
    for (const auto& c : def.columns) {
        column_layout col;
        col.name = c.name;
        col.raw_type = c.type;
        col.type = static_cast<column_type>(c.type);
        col.number = c.number;
        col.fixed = c.fixed();
        col.fixed_offset = c.fixed_offset;
        col.var_index = c.var_index;
        col.length = c.length;
        col.compress = (c.ext_flags & 0x01) != 0;
        col.auto_number = (c.flags & column_flag::auto_long) != 0;
        col.auto_guid = (c.flags & column_flag::auto_guid) != 0;
        if (c.type == uint8_t(column_type::numeric)) {
            col.precision = c.misc[0];
            col.scale = c.misc[1];
        }
        // The version byte picks the order: 1 means General, and anything else the legacy General
        // order.
        if (c.type == uint8_t(column_type::text) || c.type == uint8_t(column_type::memo))
            col.sort_order = c.misc[sort_version_at] == general_sort_version ? text_sort_order::general
                                                                             : text_sort_order::general_legacy;
        col.unread = unread_kind(c);
        // fixed_length is the furthest end of any non-boolean fixed column: columns at 0 (4 bytes)
        // and 4 (8 bytes) give 12.
        if (col.fixed && c.type != uint8_t(column_type::boolean))
            layout.fixed_length = std::max<uint16_t>(layout.fixed_length, uint16_t(c.fixed_offset + c.length));
        layout.columns.push_back(std::move(col));
    }
    // Sorting by number makes index k match the column order of the rows that prepare, write and
    // decode_row take or produce.
    std::stable_sort(layout.columns.begin(), layout.columns.end(),
                     [](const column_layout& a, const column_layout& b) { return a.number < b.number; });
    return layout;
}

// One cell per column, reused on every prepare.
row_encoder::row_encoder(const row_layout& layout) : layout_(layout), cells_(layout.columns.size()) {}

// Each cell's how is 0 for null, 1 for a value in the row, 2 for a long value kept in the row, or
// 3 for a long value stored through the sink. auto_value_ reports the auto-number used, and grown_
// lists text columns that must be widened along with their new byte lengths.
std::size_t row_encoder::prepare(std::span<const value_ref> row, uint32_t next_auto) {
    const auto& cols = layout_.columns;
    if (row.size() != cols.size()) throw jet_error(jet_error_code::too_many_fields);
    std::size_t var_bytes = 0;
    std::size_t long_count = 0;
    auto_value_ = 0;
    grown_.clear();
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const column_layout& c = cols[k];
        const value_ref& v = row[k];
        cell& out = cells_[k];
        out = cell{};
        if (v.is_null()) {
            // A null auto-number column takes next_auto, which the caller supplies.
            if (c.auto_number) {
                out.how = 1;
                out.i = next_auto;
                auto_value_ = out.i;
                continue;
            }
            // A required boolean may be null, because its mask bit always yields a value.
            if (c.required && c.type != column_type::boolean) throw jet_error(jet_error_code::required_null, c.name);
            continue;
        }
        out.how = 1;
        auto need = [&](bool ok) {
            if (!ok) throw jet_error(jet_error_code::data_type_mismatch);
        };
        switch (c.type) {
        case column_type::boolean:
            need(v.kind == value_kind::boolean || v.kind == value_kind::integer);
            // An integer converts to a boolean as nonzero means true.
            out.i = v.kind == value_kind::boolean ? v.b : v.i != 0;
            break;
        case column_type::byte:
        case column_type::integer:
        case column_type::long_integer: {
            need(v.kind == value_kind::integer || v.kind == value_kind::boolean);
            // A boolean converts to an integer as true gives -1. The ranges are 0..255 for Byte,
            // -32768..32767 for Integer and the int32 range for Long Integer.
            int64_t x = v.kind == value_kind::boolean ? (v.b ? -1 : 0) : v.i;
            int64_t lo = c.type == column_type::byte ? 0 : c.type == column_type::integer ? -32768 : INT32_MIN;
            int64_t hi = c.type == column_type::byte ? 255 : c.type == column_type::integer ? 32767 : INT32_MAX;
            if (x < lo || x > hi) throw jet_error(jet_error_code::numeric_overflow);
            out.i = x;
            // An explicit value in an auto-number column is reported as well.
            if (c.auto_number) auto_value_ = x;
            break;
        }
        case column_type::currency:
            need(v.kind == value_kind::currency || v.kind == value_kind::integer);
            // An integer becomes currency by scaling by 10000, after an overflow check: 12 is
            // stored as 120000.
            if (v.kind == value_kind::integer) {
                if (v.i > INT64_MAX / 10000 || v.i < INT64_MIN / 10000)
                    throw jet_error(jet_error_code::numeric_overflow);
                out.i = v.i * 10000;
            } else {
                out.i = v.i;
            }
            break;
        case column_type::single:
            need(v.kind == value_kind::floating || v.kind == value_kind::integer);
            // Only finite doubles beyond float's range are rejected; infinities and NaN pass.
            // write converts the value from v.
            if (v.kind == value_kind::floating && std::isfinite(v.d) &&
                std::fabs(v.d) > std::numeric_limits<float>::max())
                throw jet_error(jet_error_code::numeric_overflow);
            break;
        // Double and Date/Time values are read from v by write and are not kept in the cell.
        case column_type::double_float: need(v.kind == value_kind::floating || v.kind == value_kind::integer); break;
        case column_type::date_time: need(v.kind == value_kind::date_time || v.kind == value_kind::floating); break;
        case column_type::big_integer:
            need(v.kind == value_kind::integer || v.kind == value_kind::boolean);
            out.i = v.kind == value_kind::boolean ? (v.b ? -1 : 0) : v.i;
            break;
        case column_type::date_time_ext:
            need(v.kind == value_kind::date_time_ext);
            // Date/Time Extended accepts ticks from 0 up to max_date_time_ext_ticks.
            if (v.i < 0 || v.i > max_date_time_ext_ticks) throw jet_error(jet_error_code::numeric_overflow);
            out.i = v.i;
            break;
        case column_type::complex: throw jet_error(jet_error_code::invalid_field_type, c.name);
        case column_type::guid:
            // A GUID needs exactly 16 bytes, given either as a GUID or as binary.
            need((v.kind == value_kind::guid || v.kind == value_kind::binary) && v.bytes.size() == 16);
            break;
        case column_type::numeric:
            need(v.kind == value_kind::decimal || v.kind == value_kind::integer);
            if (v.kind == value_kind::integer) {
                decimal_value d;
                d.negative = v.i < 0;
                // The magnitude is formed as -(v.i+1)+1 so that INT64_MIN's magnitude 2^63 is
                // reached without signed overflow: -5 gives 4+1 = 5.
                d.low = d.negative ? uint64_t(-(v.i + 1)) + 1 : uint64_t(v.i);
                out.dec = to_column_decimal(d, c);
            } else {
                out.dec = to_column_decimal(v.dec, c);
            }
            break;
        case column_type::text:
        case column_type::memo: {
            need(v.kind == value_kind::text);
            bool latin1 = false;
            // units counts UTF-16 code units; latin1 and out.ascii say which encodings the text
            // allows.
            std::size_t units = measure_text(v.text, latin1, out.ascii);
            if (units == 0 && !c.allow_zero_length) throw jet_error(jet_error_code::zero_length, c.name);
            // Text needs units*2 bytes. When it grows to fit, a longer text is recorded in grown_:
            // 30 units in a 50-byte column record 60.
            if (c.type == column_type::text && units * 2 > c.length) {
                if (!c.grows_to_fit || units > max_text_units) throw jet_error(jet_error_code::field_too_small);
                grown_.emplace_back(k, uint16_t(units * 2));
            }
            // Compression applies only to Latin-1 text of 3 to 1024 units.
            out.compress = c.compress && latin1 && units >= 3 && units <= 1024;
            std::size_t bytes = stored_text_size(units, out.compress);
            if (c.type == column_type::memo && bytes > max_long_value) throw jet_error(jet_error_code::field_too_small);
            out.length = uint32_t(bytes);
            // Text adds its bytes to the variable area; a memo counts only its reference header
            // here, and whether it stays in the row is decided below.
            if (c.type == column_type::text) var_bytes += bytes;
            else ++long_count;
            break;
        }
        case column_type::binary:
        case column_type::ole:
            need(v.kind == value_kind::binary || v.kind == value_kind::text);
            // Text given to a binary or OLE column is stored as its raw bytes.
            out.length = uint32_t(v.kind == value_kind::binary ? v.bytes.size() : v.text.size());
            if (c.type == column_type::binary) {
                if (out.length > c.length) throw jet_error(jet_error_code::field_too_small);
                var_bytes += out.length;
            } else {
                if (v.bytes.size() > max_long_value) throw jet_error(jet_error_code::field_too_small);
                ++long_count;
            }
            break;
        }
    }
    // The base is the fixed overhead plus all variable bytes plus one header per long value.
    std::size_t base = row_base_size(layout_.max_columns, layout_.fixed_length, layout_.var_columns);
    base += var_bytes + long_count * long_value_header;
    // Long values of up to 64 bytes stay in the row while it has room for them.
    for (std::size_t k = 0; k < cols.size(); ++k) {
        cell& out = cells_[k];
        if (out.how != 1 || !is_long_value(cols[k].type)) continue;
        if (out.length <= max_inline_long_value && base + out.length <= max_row_size) {
            out.how = 2;
            base += out.length;
        } else {
            out.how = 3;
        }
    }
    // size_ is kept because write clears and fills exactly that many bytes.
    size_ = base;
    return size_;
}

std::size_t row_base_size(std::size_t max_columns, std::size_t fixed_length, std::size_t var_columns) {
    // 3 columns with an 8-byte fixed area and 1 variable column need 2+8+1 bytes, plus 2+2+2 for
    // the trailer, which is 17 in all.
    std::size_t size = row_count_bytes + fixed_length + null_mask_bytes(max_columns);
    if (var_columns > 0) size += row_eod_bytes + row_offset_bytes * var_columns + row_var_count_bytes;
    return size;
}

// This is an upper bound on the text's stored size, taken over both encodings.
std::size_t max_text_in_row(std::size_t utf8_bytes) {
    // A UTF-8 byte is at most one UTF-16 code unit.
    return std::max(stored_text_size(utf8_bytes, false), stored_text_size(utf8_bytes, true));
}

std::size_t max_long_value_in_row(std::size_t stored_bytes) {
    // An inline long value costs at most its header plus the inline limit.
    return long_value_header + std::min(stored_bytes, max_inline_long_value);
}

// Must follow prepare for the same row; out must hold size_ bytes.
void row_encoder::write(std::span<const value_ref> row, uint8_t* out, const long_value_sink& sink) {
    const auto& cols = layout_.columns;
    // Zero-filling leaves mask bits clear (null) and unused bytes 0.
    std::memset(out, 0, size_);
    put_u16(out, layout_.max_columns);
    uint8_t* fixed = out + row_count_bytes;
    std::size_t mask_bytes = null_mask_bytes(layout_.max_columns);
    // The null mask takes the last bytes of the row.
    uint8_t* mask = out + size_ - mask_bytes;
    std::size_t pos = row_count_bytes + layout_.fixed_length;
    uint16_t* offsets = nullptr;
    // 256 slots are enough because plan_tdef allows at most 255 columns.
    uint16_t offset_store[256];
    if (layout_.var_columns > 0) {
        offsets = offset_store;
        // Every slot starts at the start of the variable data, so slots never written read as
        // empty.
        for (std::size_t s = 0; s < layout_.var_columns; ++s) offsets[s] = uint16_t(pos);
    }
    // Variable columns are written in slot order; with our own layout that is column order.
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const column_layout& c = cols[k];
        const cell& cl = cells_[k];
        const value_ref& v = row[k];
        if (c.type == column_type::boolean) {
            // A boolean's mask bit is its value; a null boolean is stored as false.
            if (cl.how && cl.i) mask[c.number / 8] |= uint8_t(1u << (c.number % 8));
            continue;
        }
        if (!cl.how) {
            // A null variable column points at the current position, so its start equals the next
            // start and its length is 0.
            if (!c.fixed) offsets[c.var_index] = uint16_t(pos);
            continue;
        }
        // For every other type, a set mask bit means the value is present.
        mask[c.number / 8] |= uint8_t(1u << (c.number % 8));
        if (c.fixed) {
            uint8_t* p = fixed + c.fixed_offset;
            switch (c.type) {
            case column_type::byte: p[0] = uint8_t(cl.i); break;
            case column_type::integer: put_u16(p, uint16_t(cl.i)); break;
            case column_type::long_integer: put_u32(p, uint32_t(cl.i)); break;
            case column_type::currency: put_u64(p, uint64_t(cl.i)); break;
            // Single and Double values are converted here from the original value, not from the
            // cell.
            case column_type::single: put_f32(p, float(v.kind == value_kind::integer ? double(v.i) : v.d)); break;
            case column_type::double_float:
            case column_type::date_time: put_f64(p, v.kind == value_kind::integer ? double(v.i) : v.d); break;
            case column_type::guid: std::memcpy(p, v.bytes.data(), 16); break;
            case column_type::big_integer: put_u64(p, uint64_t(cl.i)); break;
            case column_type::date_time_ext:
                encode_date_time_ext(cl.i, std::span<uint8_t, date_time_ext_size>(p, date_time_ext_size));
                break;
            case column_type::numeric: {
                // A sign byte, then the high and low 64-bit halves as four 32-bit words, most
                // significant word first.
                p[0] = cl.dec.negative ? 0x80 : 0x00;
                put_u32(p + 1, uint32_t(cl.dec.high >> 32));
                put_u32(p + 5, uint32_t(cl.dec.high));
                put_u32(p + 9, uint32_t(cl.dec.low >> 32));
                put_u32(p + 13, uint32_t(cl.dec.low));
                break;
            }
            default: break;
            }
            continue;
        }
        // A slot holds only where its column starts; its end is the next slot's start or the end
        // offset.
        offsets[c.var_index] = uint16_t(pos);
        uint8_t* p = out + pos;
        switch (c.type) {
        case column_type::text:
            if (cl.ascii) encode_ascii_text(v.text, cl.compress, p);
            else encode_text(v.text, cl.compress, p);
            pos += cl.length;
            break;
        case column_type::binary:
            if (cl.length)
                std::memcpy(
                    p, v.kind == value_kind::binary ? v.bytes.data() : reinterpret_cast<const uint8_t*>(v.text.data()),
                    cl.length);
            pos += cl.length;
            break;
        case column_type::memo:
        case column_type::ole: {
            std::span<const uint8_t> bytes;
            if (c.type == column_type::memo) {
                // The memo is encoded into scratch_ so that the same bytes can either be copied
                // into the row or given to the sink.
                scratch_.resize(cl.length);
                if (cl.length) encode_text(v.text, cl.compress, scratch_.data());
                bytes = scratch_;
            } else if (v.kind == value_kind::binary) {
                bytes = v.bytes;
            } else {
                bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size());
            }
            // For how 2 the row holds the reference header followed by the bytes. For how 3 the
            // sink stores the bytes elsewhere and fills in the header at p.
            if (cl.how == 2) {
                write_inline_reference(p, bytes.size());
                if (!bytes.empty()) std::memcpy(p + long_value_header, bytes.data(), bytes.size());
                pos += long_value_header + bytes.size();
            } else {
                sink(k, bytes, p);
                pos += long_value_header;
            }
            break;
        }
        default: break;
        }
    }
    if (layout_.var_columns > 0) {
        // Slots after the last written one (and null ones) start where the data ends.
        uint8_t* trailer = out + pos;
        // The trailer is the end offset, then the slots from last to first, then the count, so
        // read backwards from the count slot 0 comes first. Slots 10 and 15 with data ending at 20
        // are written as 20, 15, 10, 2.
        put_u16(trailer, uint16_t(pos));
        trailer += 2;
        for (int s = int(layout_.var_columns) - 1; s >= 0; --s) {
            put_u16(trailer, offsets[s]);
            trailer += 2;
        }
        put_u16(trailer, layout_.var_columns);
    }
}

namespace {

// A value of a fixed-size type (or a fixed-length Text) from its bytes.
void decode_fixed(const column_layout& c, const uint8_t* p, std::size_t len, value& v) {
    // Integer types are sign-extended through int16_t and int32_t; Byte is not.
    switch (c.type) {
    case column_type::byte:
        v.kind = value_kind::integer;
        v.i = p[0];
        break;
    case column_type::integer:
        v.kind = value_kind::integer;
        v.i = int16_t(get_u16(p));
        break;
    case column_type::long_integer:
        v.kind = value_kind::integer;
        v.i = int32_t(get_u32(p));
        break;
    case column_type::currency:
        v.kind = value_kind::currency;
        v.i = int64_t(get_u64(p));
        break;
    case column_type::single:
        v.kind = value_kind::floating;
        v.d = get_f32(p);
        break;
    case column_type::double_float:
        v.kind = value_kind::floating;
        v.d = get_f64(p);
        break;
    case column_type::date_time:
        v.kind = value_kind::date_time;
        v.d = get_f64(p);
        break;
    case column_type::guid:
        v.kind = value_kind::guid;
        v.bytes.assign(p, p + 16);
        break;
    case column_type::big_integer:
        v.kind = value_kind::integer;
        v.i = int64_t(get_u64(p));
        break;
    case column_type::date_time_ext:
        v.kind = value_kind::date_time_ext;
        v.i = decode_date_time_ext(std::span<const uint8_t, date_time_ext_size>(p, date_time_ext_size));
        break;
    case column_type::numeric:
        v.kind = value_kind::decimal;
        v.dec.negative = (p[0] & 0x80) != 0;
        v.dec.scale = c.scale;
        v.dec.high = (uint64_t(get_u32(p + 1)) << 32) | get_u32(p + 5);
        v.dec.low = (uint64_t(get_u32(p + 9)) << 32) | get_u32(p + 13);
        break;
    case column_type::text:
        v.kind = value_kind::text;
        // A fixed Text gets its length from the column, passed in as len.
        v.text = decode_text(std::span<const uint8_t>(p, len));
        break;
    default:
        // Any other type comes back as its raw bytes.
        v.kind = value_kind::binary;
        v.bytes.assign(p, p + len);
        break;
    }
}

}  // namespace

// out gets one value per layout column; columns that are skipped or absent are left as a default
// value.
void decode_row(const row_layout& layout, std::span<const uint8_t> row, page_file& file, std::vector<value>& out) {
    out.resize(layout.columns.size());
    if (row.size() < 2) damaged("row shorter than its column count");
    const uint8_t* r = row.data();
    std::size_t n = row.size();
    // The row's own column count may be lower than the layout's; columns numbered at or beyond it
    // read as null, and booleans as false.
    std::size_t row_cols = get_u16(r);
    std::size_t mask_bytes = null_mask_bytes(row_cols);
    if (mask_bytes + 2 > n) damaged("row null mask past the row end");
    const uint8_t* mask = r + n - mask_bytes;
    std::size_t n_var = 0;
    const uint8_t* var_table = nullptr;  // points at n_var; entries go downwards from there
    if (layout.var_columns > 0) {
        if (mask_bytes + 4 > n) damaged("row variable column count past the row end");
        // var_table points at the variable count just before the mask; the offsets run downward
        // from there.
        var_table = r + n - mask_bytes - 2;
        n_var = get_u16(var_table);
        // The count, its n_var offsets and the end offset must all lie inside the row.
        if (mask_bytes + 4 + 2 * n_var > n) damaged("row variable column offsets past the row end");
    }
    auto var_offset = [&](std::size_t i) { return std::size_t(get_u16(var_table - 2 - 2 * i)); };
    std::vector<uint8_t> lv;
    for (std::size_t k = 0; k < layout.columns.size(); ++k) {
        const column_layout& c = layout.columns[k];
        value& v = out[k];
        v = value{};
        // Columns with an unread kind stay default.
        if (*c.unread) continue;
        bool present = c.number < row_cols && ((mask[c.number / 8] >> (c.number % 8)) & 1);
        if (c.type == column_type::boolean) {
            v.kind = value_kind::boolean;
            v.b = present;
            continue;
        }
        if (!present) continue;
        if (c.fixed) {
            std::size_t at = row_count_bytes + std::size_t(c.fixed_offset);
            std::size_t len = fixed_size(c.type);
            // The length comes from the type, or from the column when fixed_size is 0, as for a
            // fixed Text.
            if (len == 0) len = c.length;
            if (at + len > n - mask_bytes) damaged("row fixed column past the fixed area");
            decode_fixed(c, r + at, len, v);
            continue;
        }
        if (var_table == nullptr || c.var_index >= n_var) continue;
        std::size_t start = var_offset(c.var_index);
        // Entry n_var is the end offset, so the last slot also has an end.
        std::size_t end = var_offset(std::size_t(c.var_index) + 1);  // entry n_var is eod
        // Variable data must end before the trailer and the mask.
        std::size_t limit = n - mask_bytes - 2 - 2 * (n_var + 1);
        if (start > end || end > limit) damaged("row variable column outside the row data");
        auto data = std::span<const uint8_t>(r + start, end - start);
        switch (c.type) {
        case column_type::text:
            v.kind = value_kind::text;
            v.text = decode_text(data);
            break;
        case column_type::memo:
            // Memo and OLE data are long value references, which read_long_value resolves through
            // file; lv is a buffer for the memo's bytes before they are decoded.
            read_long_value(file, data, lv);
            v.kind = value_kind::text;
            v.text = decode_text(lv);
            break;
        case column_type::ole:
            read_long_value(file, data, v.bytes);
            v.kind = value_kind::binary;
            break;
        default:
            // Access sometimes keeps a fixed-size type in the variable area (MSysCompactError's
            // Long ErrorCode in an Access 2007 file): it decodes by its type all the same.
            if (std::size_t size = fixed_size(c.type); size > 0 && data.size() == size) {
                decode_fixed(c, data.data(), size, v);
                break;
            }
            v.kind = value_kind::binary;
            v.bytes.assign(data.begin(), data.end());
            break;
        }
    }
}

}  // namespace jet

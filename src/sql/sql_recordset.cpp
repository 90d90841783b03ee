#include "sql/sql_recordset.hpp"

#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_tmp_recordset.hpp"
#include "sql/sql_value.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace {

// The most UTF-16 code units a text column may need and still become a Text field (not a Memo).
constexpr std::uint32_t text_field_units = 255;

bool old_server() { return sql_engine::instance().old_server(); }

std::string statement_on(const char* verb, const std::string& table) {
    std::string statement = verb;
    sql_append_name(statement, table, old_server());
    return statement;
}

bool is_zero_date(std::string_view text) {
    if (text.empty()) return true;
    for (char c : text)
        if (c != '0' && c != '-' && c != ' ' && c != ':' && c != '.') return false;
    return true;
}

// A BIT default as SHOW COLUMNS gives it: b'101'.
bool parse_bit_literal(const std::string& text, std::uint64_t& value) {
    if (text.size() < 3 || text[0] != 'b' || text[1] != '\'' || text.back() != '\'') return false;
    value = 0;
    for (std::size_t i = 2; i + 1 < text.size(); ++i) {
        if (text[i] != '0' && text[i] != '1') return false;
        value = (value << 1) | static_cast<std::uint64_t>(text[i] - '0');
    }
    return true;
}

// A default as information_schema writes a literal ('it''s', 'a\\b'): the value without the
// quotes, each escape read as the server reads it.
std::string unquote_literal(std::string_view quoted) {
    std::string out;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else if (c == '\\' && i + 1 < inner.size()) {
            const char e = inner[++i];
            switch (e) {
            case '0': out += '\0'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'Z': out += '\x1A'; break;
            case '%':
            case '_':  // kept with their backslash, as the server keeps them
                out += '\\';
                out += e;
                break;
            default: out += e; break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// A number or bit literal written without quotes: 5, -1.5, 1e3, b'101'.
bool is_bare_literal(std::string_view text) {
    if (text.size() >= 3 && text[0] == 'b' && text[1] == '\'' && text.back() == '\'') return true;
    if (text.empty()) return false;
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') return false;
    return true;
}

// A row count as the server wrote it (null: no answer). A count that is missing, not a number or
// beyond the model's 32 bits fails the table: read on from an unknown count, its rows could
// neither be shown nor checked against what arrives.
std::uint32_t checked_count(const std::string& table, const char* text, std::size_t length) {
    if (!text) throw sql_exception("The server gave no row count for table " + table + ".", 0);
    long long value = -1;
    auto [next, error] = std::from_chars(text, text + length, value);
    if (error != std::errc{} || next != text + length || value < 0)
        throw sql_exception("The row count of table " + table + " cannot be read: '" + std::string(text, length) + "'.",
                            0);
    if (value > INT32_MAX)
        throw sql_exception("Table " + table + " has " + std::to_string(value) +
                                " rows, more than an Access table can hold (2147483647).",
                            0);
    return static_cast<std::uint32_t>(value);
}

bool fits_int32(const char* text, unsigned long length) {
    if (!text) return true;  // no value at all
    long long value = 0;
    auto [next, error] = std::from_chars(text, text + length, value);
    return error == std::errc{} && next == text + length && value >= INT32_MIN && value <= INT32_MAX;
}

bool fits_int64(const char* text, unsigned long length) {
    if (!text) return true;
    std::int64_t value = 0;
    auto [next, error] = std::from_chars(text, text + length, value);
    return error == std::errc{} && next == text + length;
}

}  // namespace

sql_recordset::sql_recordset(sql_database& database, const std::string& name, std::string condition,
                             sql_destination_keeps keeps)
    : udb_recordset(name), database_(database), condition_(std::move(condition)), keeps_(keeps) {
    TK_LOG(2, "sql_recordset::sql_recordset");
    initialize();
}

sql_recordset::~sql_recordset() { TK_LOG(1, "sql_recordset::dtor"); }

void sql_recordset::initialize() {
    TK_LOG(2, "sql_recordset::initialize");
    for (auto& slot : cache_) slot.reset();
    // The statements below must not meet another reader's chunk in flight.
    database_.claim_connection();
    read_columns();
    const std::vector<column_details> details = read_column_details();
    // A table whose values must be measured is counted by the same statement: one pass over
    // its rows on the server instead of two.
    const std::optional<std::uint32_t> counted = measure_columns(details);
    rec_count_ = counted ? *counted : get_rec_count();
    build_schema();
    read_defaults(details);
    // Defaults read as values are no values of the rows.
    for (const sql_column& column : columns_) column.left_empty = column.rounded = 0;
    read_indexes();
    // One streaming statement, unless a stream cut short (another statement on the connection,
    // a move back) could not be resumed at the same row: a keyed table outside a snapshot is
    // read after its last key instead, a keyless one on an old server by offsets.
    sql_read_method method = sql_read_method::stream;
    if (chunks_->keyed() && !database_.in_snapshot()) {
        method = sql_read_method::keyset;
        TK_LOG(2, "Rows of '%s' are read 256 at a time after the last key (no consistent snapshot)", name_.c_str());
    } else if (!chunks_->keyed() && old_server()) {
        method = sql_read_method::offsets;
        TK_LOG(2, "Rows of '%s' are read by growing offsets (old server)", name_.c_str());
    } else {
        TK_LOG(2, "Rows of '%s' are read by one streaming statement", name_.c_str());
    }
    fetch_ = std::make_unique<sql_chunk_reader>(database_, *chunks_, columns_, name_, method, rec_count_);
    load([this] { return fetch_->first(cache_); });
}

std::uint32_t sql_recordset::get_rec_count() {
    TK_LOG(2, "sql_recordset::get_rec_count");
    // A refused statement raises the server's text here.
    auto result = database_.query("SELECT COUNT(*)" + from_rows());
    if (!result || result->is_eof()) return checked_count(name_, nullptr, 0);
    const std::string text = sql_column_value(*result->get_record(), 0).to_string();
    return checked_count(name_, text.data(), text.size());
}

void sql_recordset::read_columns() {
    std::string select_list;
    bool exact_list_needed = false;
    sql_database::sql_limited_query description(database_, statement_on("SELECT * FROM ", name_) + " LIMIT 0");
    const unsigned count = description.num_fields();
    const MYSQL_FIELD* fields = description.fields();
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& field = fields[i];
        TK_LOG(2, "GOT FIELD: name=%s, type=%d, size=%d", field.name, static_cast<int>(field.type),
               static_cast<int>(field.length));
        ranged_.push_back(sql_needs_range_check(field));
        columns_.push_back(sql_plan_column(field, sql_int_range::exceeds));
        // Fractions of a second are kept exact where the destination can; dates before the
        // year 100 make a column exact when its values are measured.
        if (keeps_.exact_dates && columns_.back().kind == sql_value_kind::date && field.decimals > 0)
            columns_.back().kind = sql_value_kind::exact_date;
        key_capable_.push_back(sql_is_key_type(field));
        if (!select_list.empty()) select_list += ',';
        const std::string quoted = sql_quote_name(columns_.back().name, old_server());
        if (sql_reads_as_double(field)) {
            select_list += quoted + "*1e0 AS " + quoted;
            exact_list_needed = true;
        } else {
            select_list += quoted;
        }
    }
    chunks_ =
        std::make_unique<sql_chunk_statement>(name_, old_server(), exact_list_needed ? select_list : "*", condition_);
}

std::string sql_recordset::from_rows() const {
    std::string text = statement_on(" FROM ", name_);
    if (!condition_.empty()) text += " WHERE (" + condition_ + ")";
    return text;
}

std::vector<sql_recordset::column_details> sql_recordset::read_column_details() {
    std::vector<column_details> details;
    auto result = database_.query(statement_on("SHOW FULL COLUMNS FROM ", name_));
    if (!result) return details;
    // Field, Type, Collation, Null, Key, Default, Extra, Privileges, Comment.
    constexpr std::size_t collation_at = 2, default_at = 5, extra_at = 6;
    for (result->move_first(); !result->is_eof() && details.size() < columns_.size(); result->move_next()) {
        const udb_record& row = *result->get_record();
        if (row.size() <= default_at) throw std::out_of_range("invalid vector<T> subscript");
        VARTYPE default_type = row[default_at].get_vartype();
        // MySQL 8 marks an expression default; older servers have none but CURRENT_TIMESTAMP.
        const bool generated =
            row.size() > extra_at && row[extra_at].to_string().find("DEFAULT_GENERATED") != std::string::npos;
        details.push_back({row[collation_at].to_string(), row[default_at].to_string(),
                           default_type != VT_NULL && default_type != VT_EMPTY, generated});
    }
    if (!old_server()) read_catalog(details);
    return details;
}

// What SHOW COLUMNS does not tell: whether the table is a view, and on servers that quote
// literal defaults in information_schema, which defaults are literals (SHOW COLUMNS writes
// 'abc' for a TEXT column's literal and abc for a VARCHAR's, and an expression bare).
void sql_recordset::read_catalog(std::vector<column_details>& details) {
    const bool quoted = sql_engine::instance().quotes_literal_defaults();
    std::string statement =
        "SELECT c.COLUMN_DEFAULT, t.TABLE_TYPE FROM information_schema.COLUMNS c JOIN information_schema.TABLES t "
        "ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME WHERE c.TABLE_SCHEMA = DATABASE() AND "
        "c.TABLE_NAME = ";
    sql_append_quoted(statement, database_.handle(), name_);
    statement += " ORDER BY c.ORDINAL_POSITION";
    auto result = database_.query(statement);
    if (!result) return;
    std::size_t i = 0;
    for (result->move_first(); !result->is_eof(); result->move_next(), ++i) {
        const udb_record& row = *result->get_record();
        if (row.size() < 2) break;
        if (i == 0) is_view_ = row[1].to_string() == "VIEW";
        if (!quoted || i >= details.size()) continue;
        column_details& column = details[i];
        const VARTYPE type = row[0].get_vartype();
        const std::string text = row[0].to_string();
        column.expression = false;
        if (type == VT_NULL || type == VT_EMPTY || text == "NULL") {
            column.has_default = false;
            column.default_text.clear();
        } else if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
            column.has_default = true;
            column.default_text = unquote_literal(text);
        } else {
            column.has_default = true;
            column.default_text = text;
            column.expression = !is_bare_literal(text);
        }
    }
}

// Access measures text in UTF-16 code units, where a character beyond the Basic Multilingual
// Plane (emoji, rare ideographs) takes two: a column of n characters in a character set that
// holds such characters may need up to 2n. Such a field grows to fit its values as they are
// written, up to a Text field's 255 units; when 2n exceeds them, the server measures the
// values that could (above 255 the field is a Memo).
bool sql_recordset::may_outgrow_characters(const column_details& details, const sql_column& column) {
    if (column.kind != sql_value_kind::text || column.size == 0 || column.size > 255) return false;
    for (const char* charset : {"utf8mb4", "utf16", "utf32", "gb18030"})
        if (details.collation.rfind(charset, 0) == 0) return true;
    return false;
}

// One statement over the table for its row count and what only the values tell: whether
// BIGINT and INT UNSIGNED columns fit 32 bits (then they stay 32-bit integers, so an
// auto-increment key stays an auto-number; the others become exact decimals), and whether a
// text needs more UTF-16 code units than a Text field holds: only a value of more bytes than
// that can (no character takes more code units than bytes), so only those are converted to be
// measured.
//
// Also: whether a nullable BIT(1) holds NULL (then it becomes a byte, as a Yes/No field holds
// none), and how many digits a DECIMAL wider than the model's exact decimals really uses: the
// most digits before the point and the most after it that are not trailing zeros.
//
// For a destination of exact dates: whether a DATE or DATETIME column holds a date before the
// year 100 (then its values are read as exact dates; a TIMESTAMP holds none). Whether a NOT
// NULL date column holds dates the destination does not hold is not measured: the destination
// settles it as the rows are written (sql_column::required_unless_null).
std::optional<std::uint32_t> sql_recordset::measure_columns(const std::vector<column_details>& details) {
    std::vector<std::size_t> ranged, measured, bits, wide, early;
    std::string ranges, texts, nulls, digits, early_dates;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const sql_column& column = columns_[i];
        const std::string name = sql_quote_name(column.name, old_server());
        if (ranged_[i]) {
            ranges += ",MIN(" + name + "),MAX(" + name + ")";
            ranged.push_back(i);
        } else if (i < details.size() && may_outgrow_characters(details[i], column)) {
            columns_[i].grows_to_fit = true;
            if (2 * column.size <= text_field_units) continue;
            const std::string limit = std::to_string(text_field_units);
            texts += ",MAX(IF(LENGTH(" + name + ")>" + limit + ",LENGTH(CONVERT(" + name + " USING utf16)),0))";
            measured.push_back(i);
        } else if (column.kind == sql_value_kind::bit_bool && !(column.flags & NOT_NULL_FLAG) && !old_server()) {
            nulls += ",MAX(" + name + " IS NULL)";
            bits.push_back(i);
        } else if (column.kind == sql_value_kind::wide_decimal && !old_server()) {
            const std::string magnitude = "ABS(" + name + ")";
            digits += ",MAX(IF(" + magnitude + "<1,0,LENGTH(CAST(FLOOR(" + magnitude + ") AS CHAR))))";
            if (column.scale > 0)
                digits +=
                    ",MAX(LENGTH(TRIM(TRAILING '0' FROM SUBSTRING_INDEX(CAST(" + magnitude + " AS CHAR),'.',-1))))";
            else digits += ",0";
            wide.push_back(i);
        } else if (column.kind == sql_value_kind::date || column.kind == sql_value_kind::exact_date) {
            const bool timestamp = column.type_code == MYSQL_TYPE_TIMESTAMP;
            if (keeps_.exact_dates && column.kind == sql_value_kind::date && !timestamp) {
                early_dates += ",MAX(" + name + " >= '0001-01-01' AND " + name + " < '0100-01-01' AND MONTH(" + name +
                               ") > 0 AND DAYOFMONTH(" + name + ") > 0)";
                early.push_back(i);
            }
            // A NOT NULL date column stays required unless one of its dates becomes null on
            // the way (one the destination does not hold, see get_variant): the destination
            // settles that as the rows are written, with no pass over the dates here.
            if (column.flags & NOT_NULL_FLAG) columns_[i].required_unless_null = true;
        }
    }
    if (ranged.empty() && measured.empty() && bits.empty() && wide.empty() && early.empty()) return std::nullopt;
    TK_LOG(2, "sql_recordset::get_rec_count");
    std::string statement = "SELECT COUNT(*)";
    statement += ranges;
    statement += texts;
    statement += nulls;
    statement += digits;
    statement += early_dates;
    statement += from_rows();
    MYSQL* handle = database_.handle();
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    MYSQL_RES* result = mysql_store_result(handle);
    if (!result) throw sql_exception(handle);
    MYSQL_ROW all = mysql_fetch_row(result);
    const unsigned long* all_lengths = all ? mysql_fetch_lengths(result) : nullptr;
    const std::uint32_t count = checked_count(name_, all ? all[0] : nullptr, all ? all_lengths[0] : 0);
    // The measures follow the count.
    MYSQL_ROW row = all ? all + 1 : nullptr;
    const unsigned long* lengths = all ? all_lengths + 1 : nullptr;
    for (std::size_t r = 0; r < ranged.size(); ++r) {
        sql_column& column = columns_[ranged[r]];
        const bool fits32 =
            !row || (fits_int32(row[2 * r], lengths[2 * r]) && fits_int32(row[2 * r + 1], lengths[2 * r + 1]));
        // For a destination of 64-bit integers a BIGINT stays one, unless it is an
        // auto-increment key whose values fit 32 bits: that stays an auto-number.
        if (keeps_.int64_values && column.type_code == MYSQL_TYPE_LONGLONG &&
            !(fits32 && (column.flags & AUTO_INCREMENT_FLAG))) {
            if (!row || (fits_int64(row[2 * r], lengths[2 * r]) && fits_int64(row[2 * r + 1], lengths[2 * r + 1]))) {
                column.kind = sql_value_kind::int64;
                column.precision = 0;
                continue;
            }
            TK_LOG(2, "Column '%s' of '%s' holds values beyond 64 bits signed: kept as an exact decimal",
                   column.name.c_str(), name_.c_str());
        }
        if (fits32) {
            column.kind = sql_value_kind::int32;
            column.precision = 0;
        }
    }
    for (std::size_t m = 0; row && m < measured.size(); ++m) {
        const std::size_t at = 2 * ranged.size() + m;
        std::uint64_t bytes = 0;
        if (!row[at] || std::from_chars(row[at], row[at] + lengths[at], bytes).ec != std::errc{}) continue;
        sql_column& column = columns_[measured[m]];
        const std::uint64_t units = bytes / 2;
        if (units <= text_field_units) continue;
        TK_LOG(2,
               "Column '%s' of table '%s' holds texts of up to %d UTF-16 code units, more than its %d "
               "characters and than a Text field holds: sized by its longest text",
               column.name.c_str(), name_.c_str(), static_cast<int>(units), static_cast<int>(column.size));
        column.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(units, UINT32_MAX));
        column.grows_to_fit = false;
    }
    const std::size_t bits_at = 2 * ranged.size() + measured.size();
    for (std::size_t b = 0; row && b < bits.size(); ++b) {
        if (!row[bits_at + b] || std::string_view(row[bits_at + b], lengths[bits_at + b]) != "1") continue;
        sql_column& column = columns_[bits[b]];
        TK_LOG(2, "Column '%s' of table '%s' is a BIT(1) that holds NULL: a Byte field (0, 1, null), not Yes/No",
               column.name.c_str(), name_.c_str());
        column.kind = sql_value_kind::bit_byte;
    }
    const std::size_t wide_at = bits_at + bits.size();
    for (std::size_t w = 0; row && w < wide.size(); ++w) {
        auto number = [&](std::size_t at) {
            unsigned value = 0;
            if (row[at]) std::from_chars(row[at], row[at] + lengths[at], value);
            return value;
        };
        const unsigned before = number(wide_at + 2 * w), after = number(wide_at + 2 * w + 1);
        sql_column& column = columns_[wide[w]];
        if (before + after > sql_max_exact_digits) {
            TK_LOG(2,
                   "Column '%s' of table '%s' is DECIMAL(%u,%u) and holds values of %u digits before the point and "
                   "%u after it, more than %u: stored as doubles, rounded values counted",
                   column.name.c_str(), name_.c_str(), column.precision, column.scale, before, after,
                   sql_max_exact_digits);
            continue;
        }
        const unsigned scale = std::min(column.scale, sql_max_exact_digits - before);
        TK_LOG(2,
               "Column '%s' of table '%s' is DECIMAL(%u,%u), wider than %u digits, but every value fits "
               "DECIMAL(%u,%u): kept exact",
               column.name.c_str(), name_.c_str(), column.precision, column.scale, sql_max_exact_digits,
               sql_max_exact_digits, scale);
        column.kind = sql_value_kind::decimal;
        column.precision = sql_max_exact_digits;
        column.scale = scale;
    }
    const std::size_t early_at = wide_at + 2 * wide.size();
    for (std::size_t e = 0; row && e < early.size(); ++e) {
        if (!row[early_at + e] || std::string_view(row[early_at + e], lengths[early_at + e]) != "1") continue;
        sql_column& column = columns_[early[e]];
        TK_LOG(2, "Column '%s' of table '%s' holds dates before the year 100: kept as exact dates", column.name.c_str(),
               name_.c_str());
        column.kind = sql_value_kind::exact_date;
    }
    mysql_free_result(result);
    return count;
}

void sql_recordset::build_schema() {
    for (const sql_column& column : columns_) {
        const VARTYPE by_code = sql_map_type(column.type_code);
        const VARTYPE vartype = sql_vartype(column.kind);
        if (by_code == VT_BLOB && vartype == VT_BSTR) TK_LOG(2, "Change type from BLOB to TEXT");
        if (by_code == VT_BSTR && vartype == VT_BLOB) TK_LOG(2, "Change type from TEXT to BLOB");
        // A view numbers nothing itself: its column of an auto-increment key is a plain number.
        const bool auto_increment = (column.flags & AUTO_INCREMENT_FLAG) != 0 && !is_view_;
        if ((column.flags & AUTO_INCREMENT_FLAG) && is_view_)
            TK_LOG(2, "Column '%s' of view '%s' comes from an auto-increment column: a plain number",
                   column.name.c_str(), name_.c_str());
        const bool exact = vartype == VT_DECIMAL;
        const std::uint32_t scale = exact                                       ? column.scale
                                    : column.kind == sql_value_kind::exact_date ? udb_exact_date_scale
                                                                                : 0;
        const bool not_null = (column.flags & NOT_NULL_FLAG) != 0 && !column.required_unless_null;
        udb_field field(column.size, column.name, vartype, not_null, auto_increment, ole_variant(),
                        udb_date_unspecified, exact ? column.precision : 0, scale);
        field.b_grows_to_fit = column.grows_to_fit;
        field.b_required_unless_null = column.required_unless_null;
        schema_.add_field(std::move(field));
    }
}

void sql_recordset::read_defaults(const std::vector<column_details>& details) {
    for (std::size_t i = 0; i < details.size() && i < schema_.size(); ++i) {
        const column_details& detail = details[i];
        const std::string& text = detail.default_text;
        TK_LOG(2, "Got default value: %s", text.c_str());
        udb_field& field = schema_[i];
        const sql_column& column = columns_[i];
        // A view's column of an auto-increment key is reported with a default of 0 the view
        // does not have.
        if (is_view_ && (column.flags & AUTO_INCREMENT_FLAG)) continue;
        // No default (or the zero date, which is none).
        if (field.vartype == VT_DATE && !detail.expression && is_zero_date(text)) continue;
        if (!detail.has_default) continue;
        TK_LOG(2, "Default value's type: %08X", static_cast<unsigned>(field.vartype));
        if (detail.expression) {
            field.def_value = get_variant(MYSQL_TYPE_STRING, text.c_str());
            field.b_default_is_expression = true;
            continue;
        }
        // A text column's default of the empty text is a default; a number column's empty
        // text is none (reading it as a number would invent a default of 0).
        if (text.empty()) {
            if (field.vartype == VT_BSTR) field.def_value = ole_variant(std::string_view());
            continue;
        }
        if (field.vartype == VT_BSTR || field.vartype == VT_DATE) {
            field.def_value = ole_variant(std::string_view(text));
            continue;
        }
        std::uint64_t bits = 0;
        if (column.kind == sql_value_kind::bit_bool && parse_bit_literal(text, bits)) {
            field.def_value = ole_variant(bits != 0);
        } else if (column.kind == sql_value_kind::bit_byte && parse_bit_literal(text, bits)) {
            field.def_value = ole_variant(static_cast<std::uint8_t>(bits != 0));
        } else if (column.kind == sql_value_kind::bit_int32 && parse_bit_literal(text, bits)) {
            field.def_value = ole_variant(static_cast<std::int32_t>(bits));
        } else {
            try {
                field.def_value = get_variant(column, text.size(), text.c_str(), name_);
            } catch (const sql_exception&) {
                // A default that does not read as the column's type stays as the server wrote it.
                field.def_value = get_variant(MYSQL_TYPE_STRING, text.c_str());
            }
        }
    }
}

std::vector<udb_value_note> sql_recordset::value_notes() const {
    std::vector<udb_value_note> notes;
    for (const sql_column& column : columns_) {
        if (column.left_empty)
            notes.push_back({column.name,
                             column.kind == sql_value_kind::exact_date
                                 ? "dates left empty (a zero or impossible date)"
                                 : "dates left empty (before the year 100, or a zero or impossible date)",
                             column.left_empty, true});
        if (column.rounded)
            notes.push_back({column.name,
                             column.kind == sql_value_kind::date
                                 ? "times rounded to the millisecond"
                                 : "values rounded to a Double (more digits than Access's Decimal holds)",
                             column.rounded, false});
    }
    return notes;
}

void sql_recordset::read_indexes() {
    auto result = database_.query(statement_on("SHOW INDEX FROM ", name_));
    if (!result) return;
    struct candidate {
        std::string name;
        bool primary = false;
        bool usable = true;
        std::vector<sql_key_column> columns;
    };
    std::vector<candidate> candidates;
    for (result->move_first(); !result->is_eof(); result->move_next()) {
        const udb_record& row = *result->get_record();
        const bool unique = !sql_column_value(row, 1).to_bool();
        const std::string key_name = sql_column_value(row, 2).to_string();
        const bool primary = key_name == "PRIMARY";
        const std::string column_name = sql_column_value(row, 4).to_string();
        TK_LOG(2, "Got index '%s' (primary=%d, unique=%d)", key_name.c_str(), primary, unique);
        if (primary)
            for (udb_field& field : schema_)
                if (tk_equal_nocase(field.name, column_name)) field.b_primary_key = true;
        if (indexes_.is_acceptable_name(key_name)) indexes_.add(udb_index{key_name, unique, primary, {}});
        udb_index& index = indexes_.get_index(key_name);
        index.column_names.push_back(column_name);
        // Collation: A ascending, D descending (servers with descending indexes), NULL unsorted.
        if (row.size() > 5 && row[5].to_string() == "D") index.set_descending(index.column_names.size() - 1);
        // Index_type: BTREE, HASH, RTREE for ordinary indexes; FULLTEXT and SPATIAL are another kind.
        if (row.size() > 10) {
            const std::string type = row[10].to_string();
            if (type == "FULLTEXT" || type == "SPATIAL") index.kind = type;
        }
        if (!unique) continue;
        // A key the chunks can be read by: unique, over whole NOT NULL columns whose order
        // and comparison agree.
        if (candidates.empty() || !tk_equal_nocase(candidates.back().name, key_name))
            candidates.push_back({key_name, primary, true, {}});
        candidate& key = candidates.back();
        const bool prefix = row.size() > 7 && row[7].get_vartype() != VT_EMPTY;
        const bool nullable = row.size() > 9 && row[9].to_string() == "YES";
        std::size_t at = columns_.size();
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (tk_equal_nocase(columns_[c].name, column_name)) at = c;
        if (prefix || nullable || at == columns_.size() || !key_capable_[at]) {
            key.usable = false;
            continue;
        }
        const sql_value_kind kind = columns_[at].kind;
        const bool numeric = kind == sql_value_kind::int32 || kind == sql_value_kind::int64 ||
                             kind == sql_value_kind::exact_integer || kind == sql_value_kind::decimal;
        key.columns.push_back({columns_[at].name, at, numeric, kind == sql_value_kind::binary});
    }
    const candidate* chosen = nullptr;
    for (const candidate& key : candidates)
        if (key.usable && (!chosen || (key.primary && !chosen->primary))) chosen = &key;
    if (chosen) {
        TK_LOG(2, "Rows are read in key order of '%s'", chosen->name.c_str());
        chunks_->use_key(chosen->columns, old_server());
    }
}

template <typename Fetch>
void sql_recordset::load(Fetch fetch) {
    // Should the chunk fail, the reader stands at its end rather than on emptied slots.
    cached_ = 0;
    cache_index_ = 0;
    cached_ = fetch();
}

udb_record* sql_recordset::get_record() {
    if (is_eof()) return nullptr;
    return cache_[cache_index_].get();
}

bool sql_recordset::is_eof() { return position_ >= rec_count_ || cache_index_ >= cached_; }

void sql_recordset::move_next() {
    if (is_eof()) return;
    ++position_;
    if (cache_index_ + 1 < cached_) {
        ++cache_index_;
    } else if (fetch_->more() && position_ < rec_count_) {
        load([this] { return fetch_->next(cache_); });
    } else {
        cache_index_ = cached_;  // past the last row
    }
}

void sql_recordset::move_prev() {
    if (position_ == 0) return;
    --position_;
    if (cache_index_ > 0 && cache_index_ <= cached_) {
        --cache_index_;
        return;
    }
    // Back across a chunk boundary: the chunk that starts at the new position.
    load([this] { return fetch_->from(cache_, position_); });
}

void sql_recordset::move_first() {
    position_ = 0;
    load([this] { return fetch_->first(cache_); });
}

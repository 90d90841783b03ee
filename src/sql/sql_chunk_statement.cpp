/*
 * Builds the text of the SELECT statements that read one table. The constructor fixes the select
 * list, the quoted table name and the optional row condition once. use_key then adds the quoted
 * key names and the ORDER BY and rebuilds whole_, so it has to come before first, after or
 * at_offset are asked for keyed text. Each chunk statement ends in LIMIT with sql_chunk_rows.
 * after writes the last key's values through append_literal, which needs the connection handle for
 * escaping.
 */
#include "sql/sql_chunk_statement.hpp"

#include "sql/sql_names.hpp"

namespace {

// Only digits, signs, the point and exponent letters pass. A numeric key value with any other
// character, or an empty one, is quoted as a string instead of being written bare.
bool is_plain_number(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    return true;
}

}  // namespace

bool sql_is_key_type(const MYSQL_FIELD& field) {
    switch (field.type) {
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_NULL: return false;
    default:
        // ENUM and SET arrive as strings marked by a flag; they order by their number.
        return (field.flags & (ENUM_FLAG | SET_FLAG)) == 0;
    }
}

sql_chunk_statement::sql_chunk_statement(std::string_view table, bool old_server, std::string_view select_list,
                                         std::string_view condition) {
    select_ = "SELECT ";
    select_ += select_list;
    select_ += " FROM ";
    sql_append_name(select_, table, old_server);
    if (!condition.empty()) {
        condition_ = "(";
        condition_ += condition;
        condition_ += ')';
        // condition_ keeps the parenthesised form apart from where_ because after joins it to the
        // key range with AND.
        where_ = " WHERE " + condition_;
    }
    whole_ = select_ + where_;
}

void sql_chunk_statement::use_key(std::vector<sql_key_column> key, bool old_server) {
    key_ = std::move(key);
    quoted_key_.clear();
    order_by_.clear();
    for (const sql_key_column& column : key_) {
        quoted_key_.push_back(sql_quote_name(column.name, old_server));
        order_by_ += order_by_.empty() ? " ORDER BY " : ",";
        order_by_ += quoted_key_.back();
    }
    // whole_ is rebuilt here so that the streaming statement also reads in key order.
    whole_ = select_ + where_ + order_by_;
}

std::string sql_chunk_statement::first() const {
    return select_ + where_ + order_by_ + " LIMIT " + std::to_string(sql_chunk_rows);
}

std::string sql_chunk_statement::at_offset(std::uint32_t offset) const {
    return select_ + where_ + order_by_ + " LIMIT " + std::to_string(offset) + "," + std::to_string(sql_chunk_rows);
}

void sql_chunk_statement::append_literal(std::string& out, MYSQL* handle, const sql_key_column& column,
                                         const std::string& value) const {
    if (column.numeric && is_plain_number(value)) {
        out += value;
        return;
    }
    if (column.binary) {
        static constexpr char digits[] = "0123456789ABCDEF";
        out += "X'";
        for (unsigned char c : value) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        out += '\'';
        return;
    }
    const std::size_t start = out.size();
    // mysql_real_escape_string needs room for every byte doubled plus a terminating NUL, so a
    // 3-byte value reserves 7. It returns the escaped length without that NUL, so the string is
    // cut back to that length before the quotes go on.
    out.resize(start + 2 * value.size() + 1);
    const unsigned long written = mysql_real_escape_string(handle, out.data() + start, value.data(), value.size());
    out.resize(start + written);
    out.insert(start, 1, '\'');
    out += '\'';
}

std::string sql_chunk_statement::after(MYSQL* handle, const std::vector<std::string>& last_key) const {
    // (a,b) > (x,y) spelled out as a > x OR (a = x AND b > y), which every server turns
    // into an index range.
    std::string out = select_ + " WHERE ";
    if (!condition_.empty()) out += condition_ + " AND ";
    // With a two-column key a, b the text is (`a` > x OR (`a` = x AND `b` > y)); with one column
    // it is just `a` > x, without parentheses. last_key must hold a value for each key column.
    const std::size_t n = key_.size();
    if (n > 1) out += '(';
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += " OR (";
        for (std::size_t j = 0; j < i; ++j) {
            out += quoted_key_[j];
            out += " = ";
            append_literal(out, handle, key_[j], last_key[j]);
            out += " AND ";
        }
        out += quoted_key_[i];
        out += " > ";
        append_literal(out, handle, key_[i], last_key[i]);
        if (i > 0) out += ')';
    }
    if (n > 1) out += ')';
    return out + order_by_ + " LIMIT " + std::to_string(sql_chunk_rows);
}

#include "sql/sql_bulk_load.hpp"

#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "sql/sql_exception.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

namespace {

// The name of the "file": the handler ignores it and reads only the rows, but the name the
// server sends back is checked to be this one, so that no other request is served.
constexpr const char* stream_name = "rows";
// Rows are formatted until the buffer holds this much, then handed out in the library's pieces.
constexpr std::size_t fill_bytes = 256 * 1024;

constexpr unsigned er_not_allowed_command = 1148;      // "The used command is not allowed with this ..."
constexpr unsigned er_mysql_infile_disabled = 3948;    // MySQL 8: "Loading local data is disabled"
constexpr unsigned er_mariadb_infile_disabled = 4166;  // MariaDB: "... disabled the local infile capability"
constexpr unsigned cr_local_infile_disabled = 2068;    // the client has LOCAL INFILE off

// A date-time whose text carries more fractional digits than MySQL's six (Access's Date/Time
// Extended has seven): cut to six, as the server would, so that it takes the value without a
// warning. Any other value is appended as it is.
void append_load_value(std::string& out, const ole_variant& value, bool fraction_of_seven) {
    constexpr std::size_t microsecond_text = 26;  // "YYYY-MM-DD HH:MM:SS.ffffff"
    if (fraction_of_seven && value.vartype() == VT_BSTR) {
        const std::string_view text = value.string_view();
        if (text.size() > microsecond_text && text[19] == '.') {
            out.append(text.substr(0, microsecond_text));
            return;
        }
    }
    sql_append_load_field(out, value);
}

struct load_stream {
    load_stream(sql_row_source& source, const udb_schema& schema) : rows(source), columns(schema.size()) {
        for (const udb_field& field : schema) seven_digits.push_back(field.vartype == VT_DATE);
    }

    sql_row_source& rows;
    std::size_t columns;
    std::vector<bool> seven_digits;  // per column: a date-time, whose text may have seven digits
    std::string buffer;
    std::size_t position = 0;
    std::uint64_t sent = 0;
    bool opened = false;
    bool finished = false;
    std::exception_ptr failure;
    std::string message;

    void fill() {
        buffer.clear();
        position = 0;
        while (!finished && buffer.size() < fill_bytes) {
            const udb_record* record = rows.next_row();
            if (!record) {
                finished = true;
                break;
            }
            if (record->size() < columns) tk_assert_fail(tk_site::sql_util_684);
            for (std::size_t i = 0; i < columns; ++i) {
                if (i > 0) buffer += '\t';
                append_load_value(buffer, (*record)[i], seven_digits[i]);
            }
            buffer += '\n';
            ++sent;
        }
    }
};

int stream_init(void** state, const char* name, void* user) {
    auto* stream = static_cast<load_stream*>(user);
    *state = stream;
    if (!stream || stream->opened || std::strcmp(name, stream_name) != 0) {
        if (stream) stream->message = std::string("the server asked for a file that is not sent: ") + name;
        return 1;
    }
    stream->opened = true;
    return 0;
}

int stream_read(void* state, char* out, unsigned size) {
    auto* stream = static_cast<load_stream*>(state);
    if (!stream || stream->failure) return -1;
    try {
        if (stream->position == stream->buffer.size()) stream->fill();
    } catch (...) {
        // The exception cannot cross the client library: it is raised again after the statement.
        stream->failure = std::current_exception();
        stream->message = "the rows could not be read";
        return -1;
    }
    const std::size_t count = std::min<std::size_t>(size, stream->buffer.size() - stream->position);
    std::memcpy(out, stream->buffer.data() + stream->position, count);
    stream->position += count;
    return static_cast<int>(count);
}

void stream_end(void*) {}

int stream_error(void* state, char* message, unsigned size) {
    auto* stream = static_cast<load_stream*>(state);
    const std::string text = stream && !stream->message.empty() ? stream->message : "the rows could not be read";
    std::snprintf(message, size, "%s", text.c_str());
    return 2000;  // CR_UNKNOWN_ERROR
}

// Left on the connection between loads: a request for a local file is always refused.
int refuse_init(void** state, const char*, void*) {
    *state = nullptr;
    return 1;
}
int refuse_read(void*, char*, unsigned) { return -1; }
int refuse_error(void*, char* message, unsigned size) {
    std::snprintf(message, size, "%s", "no local file is sent to the server");
    return 2000;
}

// Restores the refusing handler however the load ends.
struct handler_guard {
    MYSQL* handle;
    ~handler_guard() {
        mysql_set_local_infile_handler(handle, refuse_init, refuse_read, stream_end, refuse_error, nullptr);
    }
};

// The first warning the last statement left, as "Warning 1265: Data truncated ...".
std::string first_warning(MYSQL* handle) {
    const char* query = "SHOW WARNINGS LIMIT 1";
    std::string text = "the server did not store every record";
    if (mysql_real_query(handle, query, std::strlen(query)) != 0) return text;
    MYSQL_RES* result = mysql_store_result(handle);
    if (!result) return text;
    if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0] && row[1] && row[2])
        text = std::string(row[0]) + " " + row[1] + ": " + row[2];
    mysql_free_result(result);
    return text;
}

}  // namespace

void sql_refuse_local_files(MYSQL* handle) {
    mysql_set_local_infile_handler(handle, refuse_init, refuse_read, stream_end, refuse_error, nullptr);
}

bool sql_is_local_infile_refusal(unsigned error) {
    return error == er_not_allowed_command || error == er_mysql_infile_disabled ||
           error == er_mariadb_infile_disabled || error == cr_local_infile_disabled;
}

std::string sql_load_statement(const std::string& table, const udb_schema& columns, bool old_server) {
    std::string statement = "LOAD DATA LOCAL INFILE '";
    statement += stream_name;
    statement += "' INTO TABLE ";
    sql_append_name(statement, table, old_server);
    statement += " CHARACTER SET binary FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) statement += ", ";
        sql_append_name(statement, columns[i].name, old_server);
    }
    statement += ')';
    return statement;
}

sql_load_outcome sql_load_rows(MYSQL* handle, const std::string& table, const udb_schema& columns, sql_row_source& rows,
                               bool old_server, std::uint64_t& rows_sent) {
    TK_LOG(2, "sql_load_rows(%s)", table.c_str());
    const std::string statement = sql_load_statement(table, columns, old_server);
    load_stream stream(rows, columns);
    stream.buffer.reserve(fill_bytes + fill_bytes / 4);
    bool failed = false;
    {
        handler_guard guard{handle};
        mysql_set_local_infile_handler(handle, stream_init, stream_read, stream_end, stream_error, &stream);
        TK_LOG(2, "Run SQL query: %s", statement.c_str());
        failed = mysql_real_query(handle, statement.data(), statement.size()) != 0;
    }
    rows_sent = stream.sent;
    if (stream.failure) std::rethrow_exception(stream.failure);
    if (!failed) {
        // With LOCAL the server cannot stop the stream, so it skips a row it cannot take and
        // only warns: a skipped row or a changed value fails the load like a refused INSERT.
        const std::uint64_t stored = mysql_affected_rows(handle);
        if (stored != stream.sent || mysql_warning_count(handle) != 0)
            throw sql_exception(first_warning(handle) + " (" + std::to_string(stream.sent) + " records sent, " +
                                    std::to_string(stored) + " stored)",
                                0);
        return sql_load_outcome::loaded;
    }
    const unsigned error = mysql_errno(handle);
    if (!stream.opened && sql_is_local_infile_refusal(error)) {
        TK_LOG(2, "Local infile refused (%s): rows go as INSERT statements", mysql_error(handle));
        return sql_load_outcome::refused;
    }
    throw sql_exception(handle);
}

sql_bulk_session::sql_bulk_session(MYSQL* handle) : handle_(handle) {
    const std::string_view statement = "SET SESSION unique_checks = 0, foreign_key_checks = 0";
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) throw sql_exception(handle_);
}

sql_bulk_session::~sql_bulk_session() {
    const std::string_view statement = "SET SESSION unique_checks = 1, foreign_key_checks = 1";
    // A destructor cannot raise: a connection that is gone has no session left to restore.
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0)
        TK_LOG(3, "Session checks not restored: %s", mysql_error(handle_));
}

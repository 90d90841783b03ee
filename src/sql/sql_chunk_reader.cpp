#include "sql/sql_chunk_reader.hpp"

#include <algorithm>
#include <utility>

#include "tk/tk_log.hpp"

namespace {

struct result_holder {
    MYSQL_RES* result;
    ~result_holder() { mysql_free_result(result); }
};

// Puts a row into a cache slot; the record of the previous chunk takes the new row in place,
// so a table read chunk after chunk allocates its records and their fields once.
void store_row(sql_record_cache& cache, unsigned slot, const std::vector<sql_column>& columns, std::size_t count,
               MYSQL_ROW row, const unsigned long* lengths, const std::string& table) {
    std::unique_ptr<sql_record>& record = cache[slot];
    if (record) record->assign(columns.data(), count, lengths, row, table);
    else record = std::make_unique<sql_record>(columns.data(), count, lengths, row, table);
}

// Slots without a row of this chunk are emptied, also the one whose row failed on the way.
void drop_from(sql_record_cache& cache, unsigned first) {
    for (std::size_t i = first; i < cache.size(); ++i) cache[i].reset();
}

}  // namespace

sql_chunk_reader::sql_chunk_reader(sql_database& database, const sql_chunk_statement& statements,
                                   const std::vector<sql_column>& columns, const std::string& table,
                                   sql_read_method method, std::uint32_t row_limit)
    : database_(database),
      handle_(database.handle()),
      statements_(statements),
      columns_(columns),
      table_(table),
      method_(method),
      row_limit_(row_limit) {}

sql_chunk_reader::~sql_chunk_reader() {
    close();
    // A database closed before its reader has made the reader give the connection up already.
    if (holding_) database_.release_connection(this);
}

unsigned sql_chunk_reader::first(sql_record_cache& cache) { return from(cache, 0); }

unsigned sql_chunk_reader::from(sql_record_cache& cache, std::uint32_t offset) {
    close();
    delivered_ = offset;
    if (method_ != sql_read_method::stream)
        return take(cache, run(offset == 0 ? statements_.first() : statements_.at_offset(offset)));
    open_stream(offset);
    return next(cache);
}

unsigned sql_chunk_reader::next(sql_record_cache& cache) {
    if (failure_) raise_failure();
    unsigned rows = 0;
    if (method_ == sql_read_method::stream) {
        rows = fill_from_stream(cache);
    } else if (parked_) {
        rows = take(cache, std::exchange(parked_, nullptr));
    } else if (in_flight_) {
        rows = take(cache, receive());
    } else {
        drop_from(cache, 0);
    }
    if (rows == 0 && failure_) raise_failure();
    return rows;
}

void sql_chunk_reader::claim() {
    database_.claim_connection(this);
    holding_ = true;
}

void sql_chunk_reader::yield_connection() {
    holding_ = false;
    if (in_flight_) {
        try {
            parked_ = receive();
        } catch (const sql_exception& e) {
            failure_ = e;
        }
    }
    if (stream_) {
        // Read to its end: the rows not handed out yet come from a new stream later.
        TK_LOG(2, "Stream of '%s' closed after %u rows for another statement", table_.c_str(),
               static_cast<unsigned>(delivered_));
        mysql_free_result(std::exchange(stream_, nullptr));
        stream_cut_ = true;
    }
}

MYSQL_RES* sql_chunk_reader::run(const std::string& statement) {
    claim();
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) throw sql_exception(handle_);
    MYSQL_RES* result = mysql_store_result(handle_);
    if (!result) throw sql_exception(handle_);
    return result;
}

void sql_chunk_reader::send(const std::string& statement) {
    claim();
    TK_LOG(1, "Send SQL query: %s", statement.c_str());
    if (mysql_send_query(handle_, statement.data(), statement.size()) != 0) {
        failure_.emplace(handle_);
        return;
    }
    in_flight_ = true;
}

MYSQL_RES* sql_chunk_reader::receive() {
    in_flight_ = false;
    reply_wait_.before_read(static_cast<int>(mysql_get_socket(handle_)));
    if (mysql_read_query_result(handle_) != 0) throw sql_exception(handle_);
    MYSQL_RES* result = mysql_store_result(handle_);
    if (!result) throw sql_exception(handle_);
    return result;
}

unsigned sql_chunk_reader::take(sql_record_cache& cache, MYSQL_RES* result) {
    result_holder holder{result};
    const auto rows = static_cast<unsigned>(std::min<my_ulonglong>(mysql_num_rows(result), cache.size()));
    const std::size_t count = std::min<std::size_t>(columns_.size(), mysql_num_fields(result));
    const std::uint32_t start = delivered_;
    // The next chunk's statement goes out before this chunk's rows are converted: the server
    // runs it while the caller works.
    if (rows == sql_chunk_rows && start + rows < row_limit_) {
        if (method_ == sql_read_method::keyset) {
            mysql_data_seek(result, rows - 1);
            const MYSQL_ROW last = mysql_fetch_row(result);
            const unsigned long* lengths = mysql_fetch_lengths(result);
            const auto& key = statements_.key();
            last_key_.resize(key.size());
            for (std::size_t k = 0; k < key.size(); ++k) {
                const std::size_t i = key[k].result_index;
                last_key_[k].assign(last[i] ? last[i] : "", last[i] ? lengths[i] : 0);
            }
            mysql_data_seek(result, 0);
            send(statements_.after(handle_, last_key_));
        } else {
            send(statements_.at_offset(start + rows));
        }
    }
    unsigned stored = 0;
    try {
        for (; stored < rows; ++stored) {
            MYSQL_ROW row = mysql_fetch_row(result);
            store_row(cache, stored, columns_, count, row, mysql_fetch_lengths(result), table_);
        }
    } catch (...) {
        drop_from(cache, stored);
        throw;
    }
    drop_from(cache, stored);
    delivered_ = start + rows;
    return rows;
}

void sql_chunk_reader::open_stream(std::uint32_t skip) {
    stream_cut_ = false;
    claim();
    const std::string& statement = statements_.whole();
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) throw sql_exception(handle_);
    stream_ = mysql_use_result(handle_);
    if (!stream_) throw sql_exception(handle_);
    // The rows before the position asked for (handed out before, or moved back over).
    for (std::uint32_t i = 0; i < skip; ++i)
        if (!mysql_fetch_row(stream_)) break;
}

unsigned sql_chunk_reader::fill_from_stream(sql_record_cache& cache) {
    if (!stream_) {
        if (!stream_cut_) {
            drop_from(cache, 0);
            return 0;
        }
        open_stream(delivered_);
    }
    const std::size_t count = std::min<std::size_t>(columns_.size(), mysql_num_fields(stream_));
    unsigned stored = 0;
    try {
        for (; stored < cache.size(); ++stored) {
            MYSQL_ROW row = mysql_fetch_row(stream_);
            if (!row) break;
            store_row(cache, stored, columns_, count, row, mysql_fetch_lengths(stream_), table_);
        }
    } catch (...) {
        drop_from(cache, stored);
        delivered_ += stored;
        throw;
    }
    drop_from(cache, stored);
    delivered_ += stored;
    if (stored < cache.size()) {
        // The stream ended; an unbuffered result also ends early, without a row, when the
        // statement fails on the server or the connection is lost.
        if (mysql_errno(handle_) != 0) failure_.emplace(handle_);
        mysql_free_result(std::exchange(stream_, nullptr));
    }
    return stored;
}

void sql_chunk_reader::close() noexcept {
    if (in_flight_) {
        // A chunk nobody wants: its rows are read past so that the connection takes statements again.
        in_flight_ = false;
        if (mysql_read_query_result(handle_) == 0)
            if (MYSQL_RES* result = mysql_use_result(handle_)) mysql_free_result(result);
    }
    if (parked_) mysql_free_result(std::exchange(parked_, nullptr));
    if (stream_) mysql_free_result(std::exchange(stream_, nullptr));
    stream_cut_ = false;
    failure_.reset();
}

void sql_chunk_reader::raise_failure() {
    sql_exception failure = std::move(*failure_);
    failure_.reset();
    throw failure;
}

#include "sql/sql_tmp_recordset.hpp"

#include <stdexcept>

#include "sql/sql_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

const udb_field_value& sql_column_value(const udb_record& record, std::size_t i) {
    if (i >= record.size()) throw std::out_of_range("invalid vector<T> subscript");
    return record[i];
}

sql_tmp_recordset::sql_tmp_recordset(MYSQL_RES* result, MYSQL* handle) : udb_recordset(std::string()) {
    TK_LOG(1, "sql_tmp_recordset::sql_tmp_recordset");
    initialize(result, handle);
}

void sql_tmp_recordset::initialize(MYSQL_RES* result, MYSQL* handle) {
    TK_LOG(1, "sql_tmp_recordset::initialize");
    if (!result) tk_assert_fail(tk_site::sql_recs_333);
    struct result_holder {
        MYSQL_RES* result;
        ~result_holder() { mysql_free_result(result); }
    } holder{result};
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    columns_.reserve(count);
    for (unsigned i = 0; i < count; ++i) columns_.push_back(sql_plan_column(fields[i]));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        records_.push_back(
            std::make_unique<sql_record>(columns_.data(), count, mysql_fetch_lengths(result), row, std::string_view()));
        ++rec_count_;
    }
    // An unbuffered result ends early, without a row, when the connection fails.
    if (handle && mysql_errno(handle) != 0) throw sql_exception(handle);
}

void sql_tmp_recordset::append_record(const udb_record&) { tk_assert_fail(tk_site::sql_recs_325); }

udb_record* sql_tmp_recordset::get_record() { return current_ < records_.size() ? records_[current_].get() : nullptr; }

bool sql_tmp_recordset::is_eof() { return current_ >= rec_count_; }

void sql_tmp_recordset::move_next() { ++current_; }

void sql_tmp_recordset::move_first() { current_ = 0; }

std::vector<std::string> sql_tmp_recordset::column_texts(std::size_t column) {
    std::vector<std::string> texts;
    texts.reserve(records_.size());
    for (move_first(); !is_eof(); move_next()) texts.push_back(sql_column_value(*get_record(), column).to_string());
    return texts;
}

// One table of an open database: its definition, its row count and auto-number counter,
// appending rows (write side) and reading rows back (cursor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "jet/jet_types.hpp"

namespace jet {

class database;
struct table_state;
struct database_state;
struct property_set;

// Largest stored row (fixed part, variable part and trailer, long values counted by their
// 12-byte in-row reference plus any inline bytes).
inline constexpr std::size_t max_row_size = 4060;

class table {
public:
    ~table();
    table(const table&) = delete;
    table& operator=(const table&) = delete;

    const table_def& def() const;
    const std::string& name() const;
    uint32_t tdef_page() const;
    bool system() const;
    uint32_t row_count() const;
    // Last auto-number handed out (Access goes on from the next one); raised by stored values.
    int32_t last_auto_number() const;
    // Empty when every column is read; else what is not, naming the columns ("column Photo:
    // attachment and multi-valued fields are not read; ..."). Such columns read as null.
    std::string unread_columns() const;

    // Stores one row (one value per column, in column order; a null for an auto-number column
    // takes the next number). Throws jet_error (record_too_large, field_too_small,
    // required_null, zero_length, numeric_overflow, data_type_mismatch, duplicate_key...);
    // on failure nothing of the row is stored and the table stays consistent.
    void append(std::span<const value_ref> row);
    // Bytes the row would take in its data page; throws the same errors as append except
    // record_too_large. The object model uses it to detect "Record is too large." per value.
    std::size_t row_size(std::span<const value_ref> row) const;

    // Forward reader over the stored rows, in storage order.
    class cursor {
    public:
        cursor(cursor&&) noexcept;
        ~cursor();
        bool next();                            // false at the end
        const std::vector<value>& row() const;  // valid after next() returned true
    private:
        friend class table;
        struct impl;
        explicit cursor(std::unique_ptr<impl>);
        std::unique_ptr<impl> impl_;
    };
    cursor rows() const;
    void for_each_row(const std::function<void(const std::vector<value>&)>& fn) const;

private:
    friend class database;
    friend table_state& state_of(table& t);
    friend std::unique_ptr<table> make_new_table(database_state&, const table_def&, bool, std::vector<uint32_t>);
    friend std::unique_ptr<table> load_table(database_state&, uint32_t, const std::string&,
                                             const std::vector<property_set>&);
    explicit table(std::unique_ptr<table_state> state);
    std::unique_ptr<table_state> state_;
};

}  // namespace jet

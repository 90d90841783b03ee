// udb_record: one row, its values in column order, owned. A record belongs to the record set
// that handed it out and is valid until that record set moves.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "udb/udb_field_value.hpp"

class udb_record {
public:
    udb_record() = default;
    virtual ~udb_record() = default;
    udb_record(const udb_record&) = delete;
    udb_record& operator=(const udb_record&) = delete;

    udb_field_value& add_value(std::unique_ptr<udb_field_value> value);
    void reserve(std::size_t count) { values_.reserve(count); }
    // Drops the values; the room for them stays for the next row.
    void clear() { values_.clear(); }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    udb_field_value& operator[](std::size_t i) { return *values_[i]; }
    const udb_field_value& operator[](std::size_t i) const { return *values_[i]; }
    const std::vector<std::unique_ptr<udb_field_value>>& values() const { return values_; }

private:
    std::vector<std::unique_ptr<udb_field_value>> values_;
};

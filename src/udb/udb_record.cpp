#include "udb/udb_record.hpp"

udb_field_value& udb_record::add_value(std::unique_ptr<udb_field_value> value) {
    values_.push_back(std::move(value));
    return *values_.back();
}

#include "udb/udb_record.hpp"

namespace {

constexpr std::size_t first_capacity = 8;

}  // namespace

udb_field_value& udb_record::add_value(std::unique_ptr<udb_field_value> value) {
    // Room for a typical row at once rather than growing by doubling from one value.
    if (values_.capacity() == 0) values_.reserve(first_capacity);
    values_.push_back(std::move(value));
    return *values_.back();
}

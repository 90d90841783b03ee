// Jet's own failure numbers and description texts, all in one table. A description with "|"
// has the failing object's name put in its place.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jet {

enum class jet_error_code : int32_t {
    duplicate_key = 3022,
    file_not_found = 3024,
    table_exists = 3010,
    cannot_open = 3051,  // the file is in use or cannot be opened
    invalid_path = 3044,
    record_too_large = 3047,
    field_too_small = 3163,
    invalid_field_type = 3259,
    database_exists = 3204,
    field_defined_twice = 3191,
    invalid_name = 3125,
    too_many_fields = 3190,
    index_column_missing = 3265,  // item not found in this collection
    required_null = 3314,
    zero_length = 3315,
    unrecognized_format = 3343,
    numeric_overflow = 3349,
    data_type_mismatch = 3464,
    null_in_primary_key = 3058,
    read_only = 3027,
    disk_space = 3026,       // the file system is full (ENOSPC, EDQUOT)
    size_limit = 3035,       // the 2 GB limit of a Jet 4 file
    database_closed = 3420,  // object invalid or no longer set
    io_error = 3043,         // disk or network error
    invalid_password = 3031,
    object_not_found = 3011,  // the table to open does not exist
    // Object-model (DAO) errors.
    type_conversion = 3421,  // a value that cannot become the field's type
    no_fields = 3264,        // a table or index appended without fields
    primary_key_exists = 3283,
    index_exists = 3284,
    too_many_indexes = 3626,
    update_without_add_new = 3020,
    no_current_record = 3021,
    invalid_operation = 3219,
    object_in_collection = 3367,
    object_exists = 3012,
    relationship_types = 3368,  // columns of a relationship differ in number or type
    no_unique_index = 3373,     // the referenced columns have no unique index
};

// Jet's description for a code, with "|" replaced by `name`.
std::string jet_error_text(jet_error_code code, std::string_view name = {});

class jet_error : public std::runtime_error {
public:
    explicit jet_error(jet_error_code code, std::string_view name = {});
    // An error of this code whose description says more than Jet's text can ("Table T cannot
    // be read: column C: calculated fields are not read.").
    static jet_error with_text(jet_error_code code, const std::string& text) { return jet_error(code, text, 0); }
    int32_t number() const noexcept { return number_; }
    jet_error_code code() const noexcept { return static_cast<jet_error_code>(number_); }

private:
    jet_error(jet_error_code code, const std::string& text, int)
        : std::runtime_error(text), number_(static_cast<int32_t>(code)) {}
    int32_t number_;
};

// A damaged file (unrecognized_format): names the check that failed and, once known, the page
// it failed on, as in "Unrecognized database format 'row offset (page 37)'.".
class jet_format_error : public jet_error {
public:
    static constexpr uint32_t unknown_page = 0xFFFFFFFFu;
    explicit jet_format_error(std::string check, uint32_t page = unknown_page);
    const std::string& check() const noexcept { return check_; }
    uint32_t page() const noexcept { return page_; }

private:
    std::string check_;
    uint32_t page_;
};

// Runs work that reads one page; a format error from it that names no page gets this one.
template <class Work>
decltype(auto) on_page(uint32_t page, Work&& work) {
    try {
        return work();
    } catch (const jet_format_error& e) {
        if (e.page() != jet_format_error::unknown_page) throw;
        throw jet_format_error(e.check(), page);
    }
}

}  // namespace jet

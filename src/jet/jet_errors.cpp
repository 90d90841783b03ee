/*
 * Turns each jet_error_code into its description text and builds the exception messages from it.
 * jet_error_text looks the code up in a fixed table of code/text pairs and puts the caller's name
 * where the first '|' is. jet_error's constructor uses that text as the runtime_error message and
 * keeps the numeric code. jet_format_error always uses unrecognized_format and passes the failing
 * check, with the page appended when one is known, as that name. It also keeps check and page
 * apart, so on_page can rethrow the error with a page filled in.
 */
#include "jet/jet_errors.hpp"

#include <utility>

namespace jet {

namespace {

// Jet 4's English descriptions (DAO 3.6).
constexpr std::pair<jet_error_code, const char*> error_texts[] = {
    {jet_error_code::duplicate_key,
     "The changes you requested to the table were not successful because they would create "
     "duplicate values in the index, primary key, or relationship.  Change the data in the field "
     "or fields that contain duplicate data, remove the index, or redefine the index to permit "
     "duplicate entries and try again."},
    {jet_error_code::file_not_found, "Could not find file '|'."},
    {jet_error_code::table_exists, "Table '|' already exists."},
    {jet_error_code::cannot_open,
     "The Microsoft Jet database engine cannot open the file '|'.  It is already opened "
     "exclusively by another user, or you need permission to view its data."},
    {jet_error_code::invalid_path,
     "'|' is not a valid path.  Make sure that the path name is spelled correctly and that you "
     "are connected to the server on which the file resides."},
    {jet_error_code::record_too_large, "Record is too large."},
    {jet_error_code::field_too_small,
     "The field is too small to accept the amount of data you attempted to add.  Try inserting "
     "or pasting less data."},
    {jet_error_code::invalid_field_type, "Invalid field data type."},
    {jet_error_code::database_exists, "Database already exists."},
    {jet_error_code::field_defined_twice, "Cannot define field more than once."},
    {jet_error_code::invalid_name,
     "'|' is not a valid name.  Make sure that it does not include "
     "invalid characters or punctuation and that it is not too long."},
    {jet_error_code::too_many_fields, "Too many fields defined."},
    {jet_error_code::index_column_missing, "Item not found in this collection."},
    {jet_error_code::required_null,
     "The field '|' cannot contain a Null value because the Required property for this field is "
     "set to True.  Enter a value in this field."},
    {jet_error_code::zero_length, "Field '|' cannot be a zero-length string."},
    {jet_error_code::unrecognized_format, "Unrecognized database format '|'."},
    {jet_error_code::numeric_overflow, "Numeric field overflow."},
    {jet_error_code::data_type_mismatch, "Data type mismatch in criteria expression."},
    {jet_error_code::null_in_primary_key, "Index or primary key cannot contain a Null value."},
    {jet_error_code::read_only, "Cannot update.  Database or object is read-only."},
    {jet_error_code::disk_space, "Not enough space on disk."},
    // Jet says "System resource exceeded." here, which does not tell the user what to change.
    {jet_error_code::size_limit, "The database has reached the maximum size of 2 GB."},
    {jet_error_code::database_closed, "Object invalid or no longer set."},
    {jet_error_code::io_error, "Disk or network error."},
    {jet_error_code::temp_space,
     "Not enough space in the temporary folder | to sort an index. Set TMPDIR to a folder with more free space."},
    {jet_error_code::temp_folder,
     "The temporary folder | cannot be used to sort an index. Set TMPDIR to a writable folder."},
    {jet_error_code::invalid_password, "Not a valid password."},
    {jet_error_code::object_not_found,
     "The Microsoft Jet database engine could not find the object '|'.  Make sure the object "
     "exists and that you spell its name and the path name correctly."},
    {jet_error_code::type_conversion, "Data type conversion error."},
    {jet_error_code::no_fields, "No field defined--cannot append TableDef or Index."},
    {jet_error_code::primary_key_exists, "Primary key already exists."},
    {jet_error_code::index_exists, "Index already exists."},
    {jet_error_code::too_many_indexes,
     "The operation failed. There are too many indexes on table '|'. Delete some of the indexes "
     "on the table and try the operation again."},
    {jet_error_code::update_without_add_new, "Update or CancelUpdate without AddNew or Edit."},
    {jet_error_code::no_current_record, "No current record."},
    {jet_error_code::invalid_operation, "Invalid operation."},
    {jet_error_code::object_in_collection, "Cannot append. An object with that name already exists in the collection."},
    {jet_error_code::object_exists, "Object '|' already exists."},
    {jet_error_code::relationship_types, "Relationship must be on the same number of fields with the same data types."},
    {jet_error_code::no_unique_index, "No unique index found for the referenced field of the primary table."},
    {jet_error_code::query_syntax, "Syntax error in query expression '|'."},
};

}  // namespace

// The table is scanned in order and the first entry with this code wins. Only the first '|' is
// replaced, and a name that itself contains '|' is not scanned again. For example, table_exists
// with "Orders" gives "Table 'Orders' already exists.". Texts without '|' ignore the name.
std::string jet_error_text(jet_error_code code, std::string_view name) {
    for (const auto& [c, text] : error_texts) {
        if (c != code) continue;
        std::string out(text);
        if (auto bar = out.find('|'); bar != std::string::npos) out.replace(bar, 1, name);
        return out;
    }
    // A code with no table entry, such as an integer cast to jet_error_code, still gets a message
    // that carries its number, for example "Reserved error (1234); there is no message for this
    // error.".
    return "Reserved error (" + std::to_string(static_cast<int32_t>(code)) + "); there is no message for this error.";
}

// The raw number is stored, so number() returns it and code() casts it back unchanged.
jet_error::jet_error(jet_error_code code, std::string_view name)
    : std::runtime_error(jet_error_text(code, name)), number_(static_cast<int32_t>(code)) {}

namespace {

// With check "row offset" and page 37 this gives "row offset (page 37)", which then fills the '|'
// of the unrecognized_format text. The unknown_page sentinel leaves the check text bare.
std::string located(const std::string& check, uint32_t page) {
    if (page == jet_format_error::unknown_page) return check;
    return check + " (page " + std::to_string(page) + ")";
}

}  // namespace

// The base class is built before the members, so located reads check before check_ moves from it.
// check_ keeps the text without the page suffix, so on_page can attach a page without repeating
// it.
jet_format_error::jet_format_error(std::string check, uint32_t page)
    : jet_error(jet_error_code::unrecognized_format, located(check, page)), check_(std::move(check)), page_(page) {}

}  // namespace jet

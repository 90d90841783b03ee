#include "udb/udb_dao_validators.hpp"

#include "tk/tk_log.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_schema.hpp"

namespace {

std::string access_invalid_chars() {
    std::string chars = "`![].";
    // Access refuses control characters (0 to 31) in object names.
    for (char c = 0; c < 32; ++c) chars += c;
    return chars;
}

}  // namespace

dao_validator::dao_validator() : udb_validator(rules{access_invalid_chars(), udb_max_name_length, false, false}) {
    TK_LOG(1, "dao_validator::ctor");
}

dao_tn_validator::dao_tn_validator(const std::vector<std::string>& source_tables,
                                   const std::vector<std::string>& destination_tables) {
    TK_LOG(1, "dao_tn_validator::ctor");
    add_used_names(source_tables);
    add_used_names(destination_tables);
}

dao_fn_validator::dao_fn_validator(const udb_schema& columns) {
    TK_LOG(1, "dao_fn_validator::ctor");
    for (const udb_field& field : columns) add_used_name(field.name);
}

dao_in_validator::dao_in_validator(const udb_indexes& indexes) {
    TK_LOG(1, "dao_in_validator::ctor");
    for (const udb_index& index : indexes) add_used_name(index.name);
}

#include "udb/udb_schema.hpp"

#include <utility>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "udb/udb_name_compare.hpp"

udb_field& udb_schema::add_field(std::unique_ptr<udb_field> field) {
    fields_.push_back(std::move(field));
    return *fields_.back();
}

const udb_field* udb_schema::find(const std::string& name) const {
    for (const auto& field : fields_)
        if (udb_same_name(field->name, name)) return field.get();
    return nullptr;
}

const udb_field& udb_schema::find_field(const std::string& name) const {
    TK_LOG(1, "udb_schema::find_field(%s)", name.c_str());
    const udb_field* field = find(name);
    if (!field) tk_assert_fail(tk_site::udb_sche_147);  // "Field not found"
    return *field;
}

udb_field& udb_schema::find_field(const std::string& name) {
    return const_cast<udb_field&>(std::as_const(*this).find_field(name));
}

std::uint32_t udb_schema::get_field_size(const std::string& name) const {
    TK_LOG(1, "udb_schema::get_field_size(%s)", name.c_str());
    const udb_field* field = find(name);
    if (!field) tk_assert_fail(tk_site::udb_sche_162);
    return field->size;
}

VARTYPE udb_schema::get_field_type(const std::string& name) const {
    TK_LOG(1, "udb_schema::get_field_type(%s)", name.c_str());
    const udb_field* field = find(name);
    if (!field) tk_assert_fail(tk_site::udb_sche_178);
    return field->vartype;
}

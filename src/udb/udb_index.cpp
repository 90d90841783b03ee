#include "udb/udb_index.hpp"

#include <algorithm>
#include <utility>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "udb/udb_name_compare.hpp"

const udb_index* udb_indexes::find(const std::string& name) const {
    for (const auto& index : indexes_)
        if (udb_same_name(index.name, name)) return &index;
    return nullptr;
}

bool udb_indexes::is_acceptable_name(const std::string& name) const {
    TK_LOG(1, "udb_indexes::is_acceptable_name(%s)", name.c_str());
    return find(name) == nullptr;
}

const udb_index& udb_indexes::get_index(const std::string& name) const {
    TK_LOG(1, "udb_indexes::get_index(%s)", name.c_str());
    const udb_index* index = find(name);
    if (!index) tk_assert_fail(tk_site::udb_idx_86);  // "Index not found"
    return *index;
}

udb_index& udb_indexes::get_index(const std::string& name) {
    return const_cast<udb_index&>(std::as_const(*this).get_index(name));
}

bool udb_indexes::is_idx_field(const std::string& column_name) const {
    TK_LOG(1, "udb_indexes::is_idx_field(%s)", column_name.c_str());
    return std::any_of(indexes_.begin(), indexes_.end(), [&](const udb_index& index) {
        return std::find(index.column_names.begin(), index.column_names.end(), column_name) != index.column_names.end();
    });
}

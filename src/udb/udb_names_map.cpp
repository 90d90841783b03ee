#include "udb/udb_names_map.hpp"

#include "tk/tk_log.hpp"
#include "udb/udb_name_compare.hpp"

void t_names_map::add(const std::string& source_name, const std::string& generated_name) {
    TK_LOG(1, "t_names_map::add(%s,%s)", source_name.c_str(), generated_name.c_str());
    pairs_.emplace(source_name, generated_name);
}

std::string t_names_map::get_mapped_name(const std::string& name) const {
    TK_LOG(1, "t_names_map::get_mapped_name(%s)", name.c_str());
    // Two source names that differ only in case can both have been replaced; the exact key
    // then names the right column, where the first case-blind match could name the other one.
    if (auto exact = pairs_.find(name); exact != pairs_.end()) {
        TK_LOG(1, "Got mapped name: %s", exact->second.c_str());
        return exact->second;
    }
    for (const auto& [source, generated] : pairs_) {
        if (udb_same_name(source, name)) {
            TK_LOG(1, "Got mapped name: %s", generated.c_str());
            return generated;
        }
    }
    return name;
}

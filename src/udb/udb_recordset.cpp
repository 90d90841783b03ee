#include "udb/udb_recordset.hpp"

#include "tk/tk_log.hpp"

udb_recordset::udb_recordset(std::string name) : name_(std::move(name)) {}

void udb_recordset::add_index(const udb_index& index) {
    TK_LOG(1, "udb_recordset::add_index (%s)", index.name.c_str());
    if (indexes_.is_acceptable_name(index.name)) indexes_.add(index);
}

void udb_recordset::clean_indexes() {
    TK_LOG(1, "udb_recordset::clean_indexes");
    indexes_.clear();
}

const std::vector<std::size_t>& udb_recordset::last_left_out() const {
    static const std::vector<std::size_t> none;
    return none;
}

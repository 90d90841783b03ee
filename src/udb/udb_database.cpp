#include "udb/udb_database.hpp"

#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "udb/udb_name_compare.hpp"

udb_database::udb_database(std::string name, std::uint32_t mode) : mode_(mode), name_(std::move(name)) {}

udb_database::~udb_database() { TK_LOG(1, "udb_database::~udb_database"); }

bool udb_database::is_table_exist(const std::string& name) const {
    TK_LOG(1, "udb_database::is_table_exist(%s)", name.c_str());
    for (const auto& table : tables_) {
        if (udb_same_name(table, name)) {
            TK_LOG(1, "table exists");
            return true;
        }
    }
    TK_LOG(1, "table not found");
    return false;
}

bool udb_database::delete_tab(const std::string& name) {
    TK_LOG(1, "udb_database::delete_tab (%s)", name.c_str());
    for (auto it = tables_.begin(); it != tables_.end(); ++it) {
        if (udb_same_name(*it, name)) {
            tables_.erase(it);
            return true;
        }
    }
    tk_assert_fail(tk_site::udb_db_37);  // "table not found"
}

std::unique_ptr<udb_recordset> udb_database::query(const std::string&) {
    tk_assert_fail(tk_site::udb_db_60);  // "should not be called"
}

std::vector<udb_foreign_key> udb_database::foreign_keys() { return {}; }

std::vector<udb_foreign_key> udb_database::part_links() const { return {}; }

void udb_database::close() {}

void udb_database::create_query(const std::string& name, const std::string&) {
    throw tk_exception("The destination cannot hold the query " + name + ".");
}

bool udb_database::has_orphans(const udb_foreign_key&) { return true; }

udb_relation_outcome udb_database::create_relationship(const udb_foreign_key&, const t_names_map&, bool) {
    tk_assert_fail(tk_site::udb_db_84);  // "engine holds no relationships"
}

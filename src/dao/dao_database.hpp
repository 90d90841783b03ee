// dao_database: one .mdb file opened through the Jet object model. It lists the file's tables
// when it is made, creates tables with their fields, defaults and indexes (create_table), opens
// them as record sets (get_table) and closes the file when destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/model/model_interfaces.hpp"
#include "ole/ole_com_ptr.hpp"
#include "udb/udb_database.hpp"

struct dao_table_part;
class dao_relation_builder;

class dao_database : public udb_database {
public:
    // Takes its own reference to db; lists the tables.
    dao_database(const std::string& name, jet::model::Database* db, std::uint32_t mode);
    ~dao_database() override;

    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& columns,
                                                const udb_indexes& indexes) override;
    // Null for a linked table. Mode bit 1 opens read-only, otherwise for appending only.
    std::unique_ptr<udb_recordset> get_table(const std::string& name, std::uint32_t mode) override;
    // The file's relationships (dao_foreign_keys.cpp).
    std::vector<udb_foreign_key> foreign_keys() override;
    // An Access relationship between two tables created here (dao_relation_builder).
    udb_relation_outcome create_relationship(const udb_foreign_key& key, const t_names_map& table_names,
                                             bool enforced) override;
    // A saved select query with Access SQL (Database.CreateQueryDef with a name).
    void create_query(const std::string& name, const std::string& sql) override;
    // Each further part of a split table referencing its first part on the primary key.
    std::vector<udb_foreign_key> part_links() const override { return part_links_; }
    // Finishes the file (indexes, catalog, the rename of its temporary file); a failure raises
    // dao_exception with the engine's text. The file is closed afterwards either way.
    void close() override;

private:
    // A table wider than Access's 255 fields, created as its parts (see dao_table_parts).
    std::unique_ptr<udb_recordset> create_parts(const std::string& name, std::size_t column_count,
                                                std::vector<dao_table_part> parts);
    // "t_2" for part 2 of t, or a longer name when the file has a table of that name.
    std::string free_part_name(const std::string& name, std::size_t number) const;

    ole_com_ptr<jet::model::Database> db_;
    ole_com_ptr<jet::model::TableDefs> tabledefs_;
    std::map<std::string, t_names_map> column_names_;  // of each table created here, by its name
    std::unique_ptr<dao_relation_builder> relations_;
    std::vector<udb_foreign_key> part_links_;
};

// dao_indexes_initializer: the index half of the Access table builder. It keeps the source
// indexes an Access table can hold (columns that can be indexed, at most 10 columns, at most
// 32 indexes), with final index names and the final names of their columns, and creates them
// on the table definition in initialize.
#pragma once

#include <string>
#include <vector>

#include "jet/model/model_interfaces.hpp"
#include "udb/udb_dao_validators.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_names_map.hpp"
#include "udb/udb_schema.hpp"

class dao_indexes_initializer {
public:
    // Nothing is owned: the table definition, the new columns and the column names map stay
    // the caller's.
    dao_indexes_initializer(jet::model::TableDef* table, const udb_schema& new_columns,
                            const udb_indexes& source_indexes, const t_names_map& column_names);
    void initialize();

    const udb_indexes& indexes() const { return indexes_; }
    // Source indexes Access cannot hold (a kind it has not, too many columns or indexes, a
    // column it cannot index), each named with the reason.
    const std::vector<std::string>& left_out() const { return left_out_; }

private:
    void leave_out(std::string item);

    jet::model::TableDef* table_;
    udb_indexes indexes_;
    std::vector<std::string> left_out_;
    dao_in_validator validator_;
    const udb_schema& columns_;
    const t_names_map& column_names_;
};

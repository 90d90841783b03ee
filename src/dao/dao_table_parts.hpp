// Tables wider than an Access table: Jet holds at most 255 fields per table, so a source table
// with more columns becomes several Access tables, its parts ("t", "t_2", "t_3", ...), each
// repeating the primary key's columns followed by the next columns of the source in order. A
// part gets the primary key and the source's other indexes whose columns all lie in it. The
// record set of the whole table (dao_split_recordset) hands each record's values to the parts,
// so that joining the parts by the key gives back every source row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dao/dao_recordset.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_recordset.hpp"
#include "udb/udb_schema.hpp"

// The most fields Jet holds in one table.
inline constexpr std::size_t dao_max_fields = 255;

struct dao_table_part {
    std::vector<std::size_t> source_columns;  // the source column of each field, in field order
    udb_schema columns;                       // copies of those source columns
    udb_indexes indexes;                      // the primary key and the indexes inside the part
};

// The parts of a table with more than dao_max_fields columns, by its primary key (the primary
// index, or without indexes the columns marked b_primary_key); empty when the table has no
// primary key (or one too wide to leave room for other columns), which cannot be split.
std::vector<dao_table_part> dao_plan_parts(const udb_schema& columns, const udb_indexes& indexes);

// The record set of a table stored as parts: every record goes, column by column, to the parts
// that hold its columns (the key's values to each of them).
class dao_split_recordset : public udb_recordset {
public:
    dao_split_recordset(const std::string& name, std::vector<std::unique_ptr<dao_recordset>> parts);

    void append_record(const udb_record& record) override;

    const std::vector<std::unique_ptr<dao_recordset>>& parts() const { return parts_; }

private:
    std::vector<std::unique_ptr<dao_recordset>> parts_;
};

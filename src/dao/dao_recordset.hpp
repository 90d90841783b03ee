// dao_recordset: an Access table opened through the Jet object model. Built by get_table, it
// reads back the table's record count, columns (type as VARTYPE, size, flags, default) and
// indexes, appends records (append_record) and serves rows as dao_record objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dao/dao_record.hpp"
#include "jet/model/model_interfaces.hpp"
#include "ole/ole_com_ptr.hpp"
#include "udb/udb_recordset.hpp"

class dao_recordset : public udb_recordset {
public:
    // table may be null (no schema, indexes or count are read then).
    dao_recordset(const std::string& name, jet::model::Recordset* records, jet::model::TableDef* table);
    ~dao_recordset() override;

    // Writes one row; a value that would make the row too large is left null and its column
    // listed in last_left_out. A value the field refuses raises dao_exception naming the column.
    void append_record(const udb_record& record) override;
    // From now on field i takes value source_columns[i] of each appended record (a part of a
    // wider table, see dao_table_parts); by default field i takes value i.
    void take_values_from(std::vector<std::size_t> source_columns) { source_columns_ = std::move(source_columns); }
    const std::vector<std::size_t>& last_left_out() const override { return left_out_; }
    udb_record* get_record() override;
    bool is_eof() override { return end_ != 0; }
    void move_next() override;
    void move_prev() override;
    void move_first() override;

private:
    void init_schema(jet::model::TableDef* table);
    void init_indexes(jet::model::TableDef* table);

    std::int16_t end_ = 0;
    std::vector<ole_variant> column_items_;
    std::vector<std::size_t> source_columns_;
    std::vector<std::size_t> left_out_;
    std::unique_ptr<dao_record> current_;
    ole_com_ptr<jet::model::Recordset> records_;
    ole_com_ptr<jet::model::TableDef> table_;
};

#include "dao/dao_table_parts.hpp"

#include <algorithm>

#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace {

const udb_index* primary_key(const udb_indexes& indexes) {
    for (const udb_index& index : indexes)
        if (index.primary) return &index;
    return nullptr;
}

// The position of a source column by its name (case ignored, as the model compares names).
std::size_t column_at(const udb_schema& columns, const std::string& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (tk_equal_nocase(columns[i].name, name)) return i;
    return columns.size();
}

}  // namespace

std::vector<dao_table_part> dao_plan_parts(const udb_schema& columns, const udb_indexes& indexes) {
    std::vector<dao_table_part> parts;
    std::vector<std::size_t> key_columns;
    if (const udb_index* key = primary_key(indexes)) {
        for (const std::string& name : key->column_names) {
            std::size_t at = column_at(columns, name);
            if (at == columns.size()) return parts;
            if (std::find(key_columns.begin(), key_columns.end(), at) == key_columns.end()) key_columns.push_back(at);
        }
    } else {
        // Indexes left out (skip_idx): the key as the columns know it, in column order.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].b_primary_key) key_columns.push_back(i);
    }
    if (key_columns.empty() || key_columns.size() >= dao_max_fields) return parts;

    const std::size_t room = dao_max_fields - key_columns.size();
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (std::find(key_columns.begin(), key_columns.end(), i) == key_columns.end()) others.push_back(i);
    for (std::size_t first = 0; first < others.size(); first += room) {
        dao_table_part part;
        part.source_columns = key_columns;
        const std::size_t end = std::min(others.size(), first + room);
        part.source_columns.insert(part.source_columns.end(), others.begin() + static_cast<std::ptrdiff_t>(first),
                                   others.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t source : part.source_columns) {
            udb_field copy = columns[source];
            // Only the first part numbers the rows; the others repeat its key values.
            if (!parts.empty()) copy.b_auto_increment = false;
            part.columns.add_field(std::move(copy));
        }
        parts.push_back(std::move(part));
    }
    // Every index lives in the first part that holds all its columns; the primary key in all.
    std::vector<std::uint8_t> placed(indexes.size(), 0);
    for (dao_table_part& part : parts) {
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const udb_index& index = indexes[i];
            if (placed[i] && !index.primary) continue;
            bool inside = true;
            for (const std::string& name : index.column_names)
                inside = inside && column_at(part.columns, name) != part.columns.size();
            if (!inside) continue;
            part.indexes.add(index);
            placed[i] = 1;
        }
    }
    for (std::size_t i = 0; i < indexes.size(); ++i)
        if (!placed[i]) TK_LOG(2, "Index '%s' spans several parts of the table: not created", indexes[i].name.c_str());
    return parts;
}

dao_split_recordset::dao_split_recordset(const std::string& name, std::vector<std::unique_ptr<dao_recordset>> parts)
    : udb_recordset(name), parts_(std::move(parts)) {
    TK_LOG(2, "dao_split_recordset::dao_split_recordset(%s, %d parts)", name.c_str(), static_cast<int>(parts_.size()));
    // The whole table's columns: the key once, then every other column of the parts.
    for (const auto& part : parts_)
        for (const udb_field& column : part->schema()) {
            bool listed = false;
            for (const udb_field& known : schema_) listed = listed || known.name == column.name;
            if (!listed) schema_.add_field(column);
        }
}

void dao_split_recordset::append_record(const udb_record& record) {
    for (const auto& part : parts_) part->append_record(record);
    ++rec_count_;
}

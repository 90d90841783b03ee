#include "converter/row_location.hpp"

#include "udb/udb_recordset.hpp"

namespace {

// A key value longer than this is cut: the message names the row, it does not copy it.
constexpr std::size_t max_value_text = 64;

const udb_index* identifying_index(const udb_recordset& source) {
    const udb_index* unique = nullptr;
    for (const udb_index& index : source.indexes()) {
        if (index.primary) return &index;
        if (index.unique && !unique) unique = &index;
    }
    return unique;
}

}  // namespace

std::string row_location(const udb_recordset& source, const udb_record& record, std::uint64_t position) {
    std::string key;
    if (const udb_index* index = identifying_index(source)) {
        const udb_schema& schema = source.schema();
        for (const std::string& column : index->column_names) {
            std::size_t i = 0;
            while (i < schema.size() && schema[i].name != column) ++i;
            if (i >= schema.size() || i >= record.size()) return "row " + std::to_string(position);
            std::string value = record[i].to_string();
            if (value.size() > max_value_text) value = value.substr(0, max_value_text) + "...";
            if (!key.empty()) key += ", ";
            key += column + "=" + value;
        }
    }
    return key.empty() ? "row " + std::to_string(position) : "row " + key;
}

/*
 * Finds a table's index by name and opens a reader over its B-tree, and builds lookup keys from
 * column values. The reader fetches pages through the database's page_file, captured by pointer,
 * so it must not outlive the open database.
 */
#include "jet/index_access.hpp"

#include "jet/index_key.hpp"
#include "jet/jet_errors.hpp"
#include "jet/table_state.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

index_reader open_index_reader(table& t, std::string_view name) {
    table_state& st = state_of(t);
    for (const tdef_logical_index& li : st.disk.logical_indexes) {
        // A logical index whose real index number is out of range is skipped, so the search goes
        // on and may end in object_not_found.
        if (!tk_equal_nocase(li.name, name) || li.real_number >= st.disk.real_indexes.size()) continue;
        page_file* file = st.db->file.get();
        return index_reader(
            [file](uint32_t page_no, uint8_t* out) {
                file->read(page_no, std::span<uint8_t, page_size>(out, page_size));
            },
            st.disk.real_indexes[li.real_number].root_page, st.tdef_pages.front());
    }
    throw jet_error(jet_error_code::object_not_found, name);
}

std::string lookup_key(const table_def& table, const index_def& def, std::span<const value_ref> values) {
    if (values.size() != def.columns.size()) throw jet_error(jet_error_code::data_type_mismatch);
    std::string key;
    for (std::size_t i = 0; i < values.size(); ++i) {
        append_column_key(key, table.columns.at(def.columns[i].column), values[i], def.columns[i].ascending);
    }
    return key;
}

}  // namespace jet

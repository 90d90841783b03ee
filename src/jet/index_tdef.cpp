/*
 * Turns the B-trees that table_indexes builds into the index blocks of a table definition.
 * start_table_indexes sets up the indexes with write-through callbacks that allocate, write and
 * read pages in the page file. At close, finish_table_indexes has finish write every tree, stores
 * one usage map per real index with write_index_map, and then fills the real and logical blocks
 * with fill_tdef_indexes. The results and the map pointers follow plan order, so entry i of each
 * belongs to plan.real[i].
 */
#include "jet/index_tdef.hpp"

#include <algorithm>
#include <array>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {

uint32_t write_index_map(page_file& file, map_row_store& maps, std::span<const uint32_t> pages) {
    uint32_t low = UINT32_MAX, high = 0;
    for (uint32_t p : pages) {
        low = std::min(low, p);
        high = std::max(high, p);
    }
    // With no pages, low is still UINT32_MAX. Resetting both bounds to 0 makes an inline map that
    // starts at page 0 with no bits set.
    if (pages.empty()) low = high = 0;
    // The start is rounded down to a multiple of 8 so the bitmap begins on a byte boundary. For
    // pages 13 and 20, start is 8, so bit 5 of byte 0 and bit 4 of byte 1 are set, and 20 - 8 = 12
    // must be below map_inline_bits.
    const uint32_t start = low & ~7u;
    if (high - start < map_inline_bits) {
        std::array<uint8_t, map_row_length> row{};
        row[map_row_field::type] = map_type_inline;
        put_u32(row.data() + map_row_field::start_page, start);
        uint8_t* bits = row.data() + map_row_field::bitmap;
        for (uint32_t p : pages) bits[(p - start) / 8] |= uint8_t(1u << ((p - start) % 8));
        return maps.add(row);
    }
    // The pages span too far for one inline bitmap, so they go into a reference map instead.
    reference_map_writer writer(file, maps);
    for (uint32_t p : pages) writer.add(p);
    writer.flush();
    return writer.row_pointer();
}

void fill_tdef_indexes(tdef& disk, const table_def& def, const index_plan& plan, std::span<const index_result> results,
                       std::span<const uint32_t> map_pointers) {
    // Maps a column position in def to its number in disk.columns by name, so disk.columns must
    // already be filled. A name with no match throws index_column_missing.
    auto number_of = [&](uint16_t position) -> uint16_t {
        const std::string& name = def.columns.at(position).name;
        for (const tdef_column& c : disk.columns) {
            if (c.name == name) return c.number;
        }
        throw jet_error(jet_error_code::index_column_missing, name);
    };
    disk.real_indexes.clear();
    for (std::size_t i = 0; i < plan.real.size(); ++i) {
        const real_index_def& r = plan.real[i];
        tdef_real_index out;
        for (std::size_t c = 0; c < r.columns.size(); ++c) {
            out.columns[c] = number_of(r.columns[c].column);
            out.orders[c] = r.columns[c].ascending ? 1 : 0;
        }
        out.flags = r.flags;
        // Before close, results and map_pointers may be shorter or empty, and the root, distinct
        // count and usage map then keep their defaults.
        if (i < results.size()) {
            out.root_page = results[i].root_page;
            out.distinct_keys = results[i].distinct_keys;
        }
        if (i < map_pointers.size()) out.usage_map = map_pointers[i];
        disk.real_indexes.push_back(out);
    }
    disk.logical_indexes.clear();
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        tdef_logical_index out;
        out.number = uint32_t(i);
        out.real_number = plan.logical_to_real[i];
        const index_def& index = def.indexes[i];
        // A primary key takes the primary type even when it is also a foreign-key side, yet
        // fk_type still records that side.
        out.index_type = index.primary ? logical_type_primary : index.foreign_key.side ? logical_type_foreign : 0;
        out.fk_type = index.foreign_key.side;
        if (index.foreign_key.side) {
            out.fk_index = index.foreign_key.other_index;
            out.fk_table = index.foreign_key.other_table;
            out.cascade_updates = index.foreign_key.cascade_updates ? 1 : 0;
            out.cascade_deletes = uint8_t((index.foreign_key.cascade_deletes ? tdef_cascade_delete_rows : 0) |
                                          (index.foreign_key.cascade_null ? tdef_cascade_delete_null : 0));
        }
        out.name = index.name;
        disk.logical_indexes.push_back(std::move(out));
    }
    // number was set from the definition order before sorting, so sorting by name does not change
    // logical numbers. Being stable, the sort keeps equal names in definition order.
    std::stable_sort(disk.logical_indexes.begin(), disk.logical_indexes.end(),
                     [](const tdef_logical_index& a, const tdef_logical_index& b) { return a.name < b.name; });
}

std::unique_ptr<table_indexes> start_table_indexes(const table_def& def, uint32_t tdef_page, bool system,
                                                   page_file& file) {
    auto indexes = std::make_unique<table_indexes>(def, tdef_page, system);
    // The callbacks capture file by reference, so the page file must outlive every write-through
    // call the indexes make.
    indexes->write_through(
        [&file] { return file.allocate_page(); },
        [&file](uint32_t page_no, const uint8_t* bytes) {
            file.write(page_no, std::span<const uint8_t, page_size>(bytes, page_size));
        },
        [&file](uint32_t page_no, uint8_t* out) { file.read(page_no, std::span<uint8_t, page_size>(out, page_size)); });
    return indexes;
}

void finish_table_indexes(table_indexes& indexes, const table_def& def, page_file& file, map_row_store& maps,
                          tdef& disk) {
    std::vector<index_result> results =
        indexes.finish([&file] { return file.allocate_page(); },
                       [&file](uint32_t page_no, const uint8_t* bytes) {
                           file.write(page_no, std::span<const uint8_t, page_size>(bytes, page_size));
                       });
    std::vector<uint32_t> map_pointers;
    for (const index_result& r : results) map_pointers.push_back(write_index_map(file, maps, r.pages));
    fill_tdef_indexes(disk, def, indexes.plan(), results, map_pointers);
}

}  // namespace jet

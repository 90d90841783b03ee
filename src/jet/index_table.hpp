// The indexes of one table while rows are appended: uniqueness and null checks before a row is
// stored (check), its entries collected after (add), and the B-trees written at close
// (finish). Entries that arrive in index order (a key the rows come sorted by, auto-numbers)
// can go straight into their B-tree's pages as they come (write_through); the others are kept
// in memory up to a budget shared by all indexes of the thread, then sorted into runs in
// anonymous temporary files and merged at close; so millions of rows need memory only for the
// key hashes of unique indexes whose keys do not come in increasing order (16-32 bytes per
// row). The tables of one database are written from one thread.
//
// Logical indexes (what the table definition names) with equal columns and flags share one
// real index (one B-tree), as Access stores them; plan_indexes gives the mapping.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "jet/index_builder.hpp"
#include "jet/jet_types.hpp"

namespace jet {

// Index flags byte of the real-index block: 0x01 unique, 0x02 ignore nulls, 0x08 required,
// 0x80 always (Access 2000 and later).
inline constexpr uint8_t index_flag_unique = 0x01;
inline constexpr uint8_t index_flag_ignore_nulls = 0x02;
inline constexpr uint8_t index_flag_required = 0x08;
inline constexpr uint8_t index_flag_always = 0x80;

// Longest key stored: two node entries (key + 8 bytes each) must fit one index page, or the
// tree could not narrow towards a root. Longer keys (many long text columns) refuse the row.
inline constexpr std::size_t max_index_key_bytes = 1800;

struct real_index_def {
    std::vector<index_column> columns;
    uint8_t flags = index_flag_always;  // primary key: 0x89
};

struct index_plan {
    std::vector<real_index_def> real;
    std::vector<uint32_t> logical_to_real;  // per table_def::indexes entry
};

// Flags of a logical index's real index. A primary key is unique and required (0x89) in user
// tables; the Jet-made system tables have unique-only primary keys (0x81), so there the flags
// follow unique/required/ignore_nulls as given.
uint8_t real_index_flags(const index_def& def, bool system_table = false);
// Validates the definitions (1..10 existing, indexable columns; at most 32 indexes; one
// primary key) and maps logical to real indexes. Throws jet_error.
index_plan plan_indexes(const table_def& table, bool system_table = false);

// Bytes of index entries this thread keeps in memory before sorting them into run files
// (0 = the default, 96 MB); for tests and tools.
void set_index_memory_budget(std::size_t bytes);

// What the table definition records for one real index after finish(), in plan order.
struct index_result {
    uint32_t root_page = 0;
    std::vector<uint32_t> pages;  // pages of the tree: the index's usage map lists them
    uint32_t entries = 0;
    uint32_t distinct_keys = 0;  // the count block's "unique entry count"
};

class table_indexes {
public:
    table_indexes(const table_def& table, uint32_t tdef_page, bool system_table = false);
    ~table_indexes();
    table_indexes(const table_indexes&) = delete;
    table_indexes& operator=(const table_indexes&) = delete;

    const index_plan& plan() const { return plan_; }
    bool empty() const { return plan_.real.empty(); }

    // Entries in index order are from now on written into their trees' pages as they come,
    // through these callbacks (the same file finish writes to). When an index's entries leave
    // that order its pages are read back, its entries take the usual way, and finish reuses
    // the pages. Without this call every entry takes the usual way.
    void write_through(index_page_allocator allocate, index_page_writer write, index_page_reader read);

    // Throws jet_error null_in_primary_key for a null in a primary-key or required index,
    // duplicate_key for a key already stored in a unique index, record_too_large for a key
    // longer than max_index_key_bytes. Changes nothing. A null in
    // the auto-number column counts as `next_auto_number`, the value the table will store.
    void check(std::span<const value_ref> row, int64_t next_auto_number = 0);
    // Records the stored row's entries (the row just checked; page/row_number where it lies).
    void add(std::span<const value_ref> row, uint32_t page, uint8_t row_number, int64_t next_auto_number = 0);
    // A generous bound of the pages finish will take for the entries added so far (leaf pages
    // for every entry with its row pointer and prefix byte, the levels above them, and a root per
    // index), so that writing rows can stop early enough for close to find room.
    uint32_t pages_needed() const;
    // The stored rows of the table, each with where it lies: how add_index reads them.
    using row_visitor = std::function<void(std::span<const value_ref> row, uint32_t page, uint8_t row_number)>;
    using stored_rows = std::function<void(const row_visitor&)>;
    // Adds a logical index to a table that may hold rows already. It shares a real index of
    // equal columns and flags, or gets a new one filled from the stored rows (a unique new
    // index is refused with invalid_operation: stored rows were never checked against it).
    // Returns the logical index number.
    uint32_t add_index(const index_def& def, const stored_rows& rows);

    // Writes every B-tree through the callbacks; call once, at close.
    std::vector<index_result> finish(const index_page_allocator& allocate, const index_page_writer& write);

    struct real_state;

private:
    void make_keys(std::span<const value_ref> row, int64_t next_auto_number);
    bool stored(real_state& r, const std::string& key);
    void add_entry(real_state& r, const std::string& key, uint32_t row_pointer);
    void keep_entry(real_state& r, std::string_view key, uint32_t row_pointer);
    void leave_write_through(real_state& r);
    void stop_increasing(real_state& r);
    void start_real(const real_index_def& def);

    table_def table_;
    uint32_t tdef_page_;
    uint64_t entry_bytes_ = 0;  // keys plus per-entry overhead, over all indexes
    bool system_table_ = false;
    index_plan plan_;
    std::vector<std::unique_ptr<real_state>> real_;
    std::vector<std::string> keys_;           // keys of the row last checked
    std::vector<bool> skip_;                  // entry left out (ignore nulls, all key columns null)
    const value_ref* checked_row_ = nullptr;  // row the keys were made for, until add()
    int auto_column_ = -1;
    std::vector<value_ref> with_auto_;  // the row with its auto-number filled in
    index_page_allocator allocate_;     // write-through callbacks (empty: none)
    index_page_writer write_;
    index_page_reader read_;
    std::vector<uint32_t> spare_pages_;  // pages of write-through trees given up
};

}  // namespace jet

// Bulk building of one index B-tree from its entries in index order: leaves filled page by
// page (chained by prev/next), node levels above them (each child but the rightmost as an
// entry holding the child's last entry, the rightmost as the node's tail), until one page -
// the root - remains. Pages are allocated and written through the callbacks as they fill, so
// memory stays at one page per level. A build may also be given up half way (abandon): the
// caller then gets back what it needs to take the entries and the pages elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "jet/index_page.hpp"

namespace jet {

using index_page_allocator = std::function<uint32_t()>;
using index_page_writer = std::function<void(uint32_t page_no, const uint8_t* bytes)>;
// Copies page `page_no` (page_size bytes) into `out`.
using index_page_reader = std::function<void(uint32_t page_no, uint8_t* out)>;

struct built_index {
    uint32_t root_page = 0;
    std::vector<uint32_t> pages;  // every page of the tree, for its usage map
    uint32_t entries = 0;
    uint32_t distinct_keys = 0;
};

class index_builder {
public:
    index_builder(uint32_t tdef_page, index_page_allocator allocate, index_page_writer write);
    // Entries must come in strictly increasing order (key, page, row); throws jet_error
    // record_too_large for an entry too long for any page.
    void add(const index_entry& e);
    void add(std::string_view key, uint32_t page, uint8_t row);
    built_index finish();

    // What a build given up leaves: the leaf pages written so far (in key order), the entries
    // of the leaf page not yet written (they follow), and every page the tree took, written
    // or only reserved, free for other use.
    struct abandoned {
        std::vector<uint32_t> leaf_pages;
        std::vector<index_entry> unwritten;
        std::vector<uint32_t> pages;
    };
    abandoned abandon();

private:
    struct level {
        index_page page;
        uint32_t page_no = 0;
        std::size_t raw = 0;  // entry bytes before prefix compression
    };
    // The level's page with room for an entry of key (the full page written first), its size
    // counted: the entry goes at its end.
    level& room_for(std::size_t depth, std::string_view key);
    void push(std::size_t depth, const index_entry& e);
    void flush(std::size_t depth, bool last);
    std::size_t used_with(const level& l, std::string_view key) const;

    uint32_t tdef_page_;
    index_page_allocator allocate_;
    index_page_writer write_;
    std::vector<level> levels_;
    built_index result_;
    std::vector<uint32_t> leaf_pages_;
    bool any_ = false;
};

}  // namespace jet

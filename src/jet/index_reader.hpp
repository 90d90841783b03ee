// Reading one index B-tree: an ordered walk over its leaf entries and lookups of a key.
// Works on any page source, so it serves open databases, files being written and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/index_builder.hpp"
#include "jet/index_page.hpp"

namespace jet {

class index_reader {
public:
    // tdef_page, when not 0, is the table every page of the tree must name as its owner.
    index_reader(index_page_reader read, uint32_t root_page, uint32_t tdef_page = 0);

    // Calls fn for every leaf entry in index order until fn returns false. Throws jet_error
    // unrecognized_format for a damaged tree (a page that is no index page, a loop).
    void walk(const std::function<bool(const index_entry&)>& fn) const;

    // Row pointers ((page << 8) | row) of the entries whose key equals `key`, in index order.
    std::vector<uint32_t> find(const std::string& key) const;

    // Every page of the tree (root first), for checks of the usage map.
    std::vector<uint32_t> pages() const;

private:
    index_page load(uint32_t page_no) const;
    uint32_t first_leaf() const;

    index_page_reader read_;
    uint32_t root_;
    uint32_t tdef_page_;
};

}  // namespace jet

// Walks and lookups through an index B-tree. Node entries repeat the last entry of their child,
// the rightmost child is the node's "tail"; leaves of one level are chained by next pointers.
#include "jet/index_reader.hpp"

#include <array>
#include <unordered_set>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {
namespace {

// Deeper trees than this cannot exist in a 2 GB file; more means a loop.
constexpr int max_depth = 32;

[[noreturn]] void damaged(const char* check, uint32_t page = jet_format_error::unknown_page) {
    throw jet_format_error(check, page);
}

}  // namespace

index_reader::index_reader(index_page_reader read, uint32_t root_page, uint32_t tdef_page)
    : read_(std::move(read)), root_(root_page), tdef_page_(tdef_page) {}

// Pages are read into a stack buffer. A nonzero tdef_page_ rejects a page that names another table
// as its owner.
index_page index_reader::load(uint32_t page_no) const {
    std::array<uint8_t, page_size> buf;
    read_(page_no, buf.data());
    index_page p = on_page(page_no, [&] { return read_index_page(buf); });
    if (tdef_page_ != 0 && p.tdef_page != tdef_page_) damaged("index page owned by another table", page_no);
    return p;
}

// The reader descends through the leftmost child, or the tail when a node has no entries. A node
// with neither yields 0, an empty tree, so walk visits nothing.
uint32_t index_reader::first_leaf() const {
    uint32_t page_no = root_;
    for (int depth = 0; depth < max_depth; ++depth) {
        index_page p = load(page_no);
        if (p.leaf) return page_no;
        if (!p.entries.empty()) page_no = p.entries.front().child;
        else if (p.tail) page_no = p.tail;
        else return 0;
    }
    damaged("index deeper than 32 levels", root_);
}

// Leaves are visited through their next pointers, so order follows the chain. The seen set turns a
// looping chain into an error.
void index_reader::walk(const std::function<bool(const index_entry&)>& fn) const {
    std::unordered_set<uint32_t> seen;
    for (uint32_t page_no = first_leaf(); page_no != 0;) {
        if (!seen.insert(page_no).second) damaged("index leaf chain loops", page_no);
        index_page p = load(page_no);
        if (!p.leaf) damaged("index leaf chain reaches a node page", page_no);
        for (const index_entry& e : p.entries) {
            if (!fn(e)) return;
        }
        page_no = p.next;
    }
}

// Node entries carry their child's last key, so the first entry whose key is >= the search key
// leads to the first match. If every key is smaller, the tail is used. With entries "B"→10 and
// "D"→11 and tail 12, "C" goes to 11 and "E" to 12.
std::vector<uint32_t> index_reader::find(const std::string& key) const {
    std::vector<uint32_t> found;
    uint32_t page_no = root_;
    index_page p;
    for (int depth = 0;; ++depth) {
        if (depth == max_depth) damaged("index deeper than 32 levels", root_);
        p = load(page_no);
        if (p.leaf) break;
        uint32_t child = p.tail;
        for (const index_entry& e : p.entries) {
            if (e.key.compare(key) >= 0) {
                child = e.child;
                break;
            }
        }
        // No child to descend into means no match.
        if (child == 0) return found;
        page_no = child;
    }
    std::unordered_set<uint32_t> seen;
    for (;;) {
        if (!seen.insert(page_no).second) damaged("index leaf chain loops", page_no);
        for (const index_entry& e : p.entries) {
            int c = e.key.compare(key);
            // Keys ascend, so the first larger key ends the scan. Equal keys may continue on the
            // next leaves.
            if (c > 0) return found;
            if (c == 0) found.push_back(make_row_pointer(e.page, e.row));
        }
        if (p.next == 0) return found;
        page_no = p.next;
        p = load(page_no);
    }
}

// Breadth-first, level by level. A page reached twice, whether shared or in a cycle, is reported.
std::vector<uint32_t> index_reader::pages() const {
    std::vector<uint32_t> out;
    std::vector<uint32_t> level{root_};
    std::unordered_set<uint32_t> seen;
    while (!level.empty()) {
        std::vector<uint32_t> below;
        for (uint32_t page_no : level) {
            if (!seen.insert(page_no).second) damaged("index page reached twice", page_no);
            out.push_back(page_no);
            index_page p = load(page_no);
            if (p.leaf) continue;
            for (const index_entry& e : p.entries) below.push_back(e.child);
            if (p.tail) below.push_back(p.tail);
        }
        level.swap(below);
    }
    return out;
}

}  // namespace jet

/*
 * Each level holds the one page being filled. add appends to level 0; a page that would overflow
 * is flushed first, meaning it is written, linked to a pre-allocated successor and summarised by
 * its last entry pushed one level up, which can cascade. finish flushes every level from the
 * leaves up, so the top level's last page becomes the root; with no entries it writes one empty
 * page as the root.
 */
#include "jet/index_builder.hpp"

#include <algorithm>
#include <array>

#include "jet/jet_errors.hpp"

namespace jet {

index_builder::index_builder(uint32_t tdef_page, index_page_allocator allocate, index_page_writer write)
    : tdef_page_(tdef_page), allocate_(std::move(allocate)), write_(std::move(write)) {}

// Keys arrive sorted, so the prefix shared by the first key and the new last key is common to the
// whole page; it counts once, so the n entries already there each save it: 3 entries and a 4-byte
// prefix save 12 bytes.
std::size_t index_builder::used_with(const level& l, std::string_view key) const {
    const auto& entries = l.page.entries;
    std::size_t size = index_entry_size(key.size(), l.page.leaf);
    if (entries.empty()) return size;
    const std::string& first = entries.front().key;
    std::size_t n = std::min(first.size(), key.size());
    std::size_t prefix = 0;
    while (prefix < n && first[prefix] == key[prefix]) ++prefix;
    return l.raw + size - entries.size() * prefix;
}

index_builder::level& index_builder::room_for(std::size_t depth, std::string_view key) {
    if (levels_.size() <= depth) {
        levels_.emplace_back();
        levels_.back().page.leaf = depth == 0;
        levels_.back().page.tdef_page = tdef_page_;
    }
    // An entry too big for an empty page can never be placed.
    if (index_entry_size(key.size(), depth == 0) > index_entry_space) throw jet_error(jet_error_code::record_too_large);
    if (!levels_[depth].page.entries.empty() && used_with(levels_[depth], key) > index_entry_space) {
        flush(depth, false);
    }
    level& l = levels_[depth];
    if (l.page_no == 0) l.page_no = allocate_();
    l.raw += index_entry_size(key.size(), l.page.leaf);
    return l;
}

void index_builder::push(std::size_t depth, const index_entry& e) { room_for(depth, e.key).page.entries.push_back(e); }

void index_builder::flush(std::size_t depth, bool last) {
    level& l = levels_[depth];
    // The successor is numbered now so the written page can point to it and the next page back.
    uint32_t next = last ? 0 : allocate_();
    l.page.next = next;
    index_entry summary = l.page.entries.back();
    summary.child = l.page_no;
    // On a node page the last child becomes the tail; a single entry stays an entry.
    if (!l.page.leaf && l.page.entries.size() >= 2) {
        l.page.tail = l.page.entries.back().child;
        l.page.entries.pop_back();
    }
    std::array<uint8_t, page_size> buf;
    write_index_page(l.page, buf);
    write_(l.page_no, buf.data());
    result_.pages.push_back(l.page_no);
    if (l.page.leaf) leaf_pages_.push_back(l.page_no);
    const uint32_t written = l.page_no;

    l.page.entries.clear();
    l.page.tail = 0;
    l.page.prev = written;
    l.page_no = next;
    l.raw = 0;
    // The summary goes up except after the final flush of the top level, whose page is the root.
    if (!last || depth + 1 < levels_.size()) push(depth + 1, summary);
    if (last && depth + 1 == levels_.size()) result_.root_page = written;
}

void index_builder::add(const index_entry& e) { add(e.key, e.page, e.row); }

void index_builder::add(std::string_view key, uint32_t page, uint8_t row) {
    // A leaf page is written only to make room for the entry that follows: the page being
    // filled holds the last entry.
    if (any_ && !levels_.empty() && !levels_[0].page.entries.empty()) {
        const index_entry& last = levels_[0].page.entries.back();
        const int c = key.compare(last.key);
        // Comparing with the last entry on the page is enough for ordered input; a smaller key, or
        // an equal key without a larger (page, row), throws unrecognized_format.
        if (c < 0 || (c == 0 && !(last.page < page || (last.page == page && last.row < row)))) {
            throw jet_error(jet_error_code::unrecognized_format);
        }
        if (c != 0) ++result_.distinct_keys;
    } else if (!any_) {
        result_.distinct_keys = 1;
    }
    any_ = true;
    ++result_.entries;
    index_entry& e = room_for(0, key).page.entries.emplace_back();
    e.key.assign(key);
    e.page = page;
    e.row = row;
}

built_index index_builder::finish() {
    if (!any_) {
        index_page empty;
        empty.tdef_page = tdef_page_;
        uint32_t page_no = allocate_();
        std::array<uint8_t, page_size> buf;
        write_index_page(empty, buf);
        write_(page_no, buf.data());
        result_.root_page = page_no;
        result_.pages.push_back(page_no);
        return std::move(result_);
    }
    for (std::size_t d = 0; d < levels_.size(); ++d) flush(d, true);
    return std::move(result_);
}

index_builder::abandoned index_builder::abandon() {
    abandoned out;
    out.leaf_pages = std::move(leaf_pages_);
    if (!levels_.empty()) out.unwritten = std::move(levels_[0].page.entries);
    out.pages = std::move(result_.pages);
    // A level's page_no is allocated but not yet written, including successors reserved in flush.
    for (const level& l : levels_)
        if (l.page_no != 0) out.pages.push_back(l.page_no);
    levels_.clear();
    result_ = {};
    any_ = false;
    return out;
}

}  // namespace jet

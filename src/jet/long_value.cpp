/*
 * Writes and reads memo and OLE long values. long_value_writer packs values up to
 * max_single_long_value as rows onto one shared data page owned by lval_owner, and starts a new
 * page when a row does not fit. Longer values become a chain of one-row pages, each row beginning
 * with a row pointer to the next. Every allocated page is added to owned_, and flush must run to
 * write the last shared page and owned_. read_long_value decodes the reference header the writer
 * leaves in the caller's row, checking each page and row and naming the page in format errors.
 */
#include "jet/long_value.hpp"

#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {

namespace {

// Never returns: it always throws a format error with this check text.
[[noreturn]] void damaged(const char* check, uint32_t page = jet_format_error::unknown_page) {
    throw jet_format_error(check, page);
}

}  // namespace

long_value_writer::long_value_writer(page_file& file, map_row_store& maps)
    : file_(file), owned_(file, maps), free_map_(maps.add(empty_inline_map())) {}

// page_no_ 0 means there is no current page, since page 0 never holds long values; the reader
// rejects it. The next store then allocates a fresh page.
void long_value_writer::finish_page() {
    if (page_no_ != 0 && !page_.empty()) file_.write(page_no_, page_.bytes());
    page_.reset(lval_owner);
    page_no_ = 0;
}

void long_value_writer::store(std::span<const uint8_t> bytes, uint8_t* reference) {
    // An oversized value is refused before the reference bytes are touched.
    if (bytes.size() > max_long_value) throw jet_error(jet_error_code::field_too_small);
    std::memset(reference, 0, long_value_header);
    if (bytes.size() <= max_single_long_value) {
        // With no current page, or when this row does not fit, the shared page is written out and
        // a new one is started.
        if (page_no_ == 0 || !page_.fits(bytes.size())) {
            finish_page();
            page_no_ = file_.allocate_page(close_reserve_pages);
            owned_.add(page_no_);
        }
        uint8_t row = 0;
        // add_row sets row to the new row's number, and that number goes into the reference's
        // pointer.
        std::memcpy(page_.add_row(bytes.size(), row), bytes.data(), bytes.size());
        put_u32(reference + long_value_field::length, uint32_t(bytes.size()) | long_value_single);
        put_u32(reference + long_value_field::pointer, make_row_pointer(page_no_, row));
        return;
    }
    // A chain: one page per chunk, each page allocated before the chunk that points to it.
    std::size_t chunks = (bytes.size() + chain_chunk - 1) / chain_chunk;
    // The first page is allocated before the loop so the reference can point at it. Its row is
    // always 0 because each chain page holds one row.
    uint32_t page = file_.allocate_page(close_reserve_pages);
    put_u32(reference + long_value_field::length, uint32_t(bytes.size()));
    put_u32(reference + long_value_field::pointer, make_row_pointer(page, 0));
    data_page_builder chunk_page(lval_owner);
    for (std::size_t k = 0; k < chunks; ++k) {
        std::size_t n = std::min(chain_chunk, bytes.size() - k * chain_chunk);
        // The next page is allocated ahead so this row can store its pointer. The last chunk
        // stores 0, which ends the chain.
        uint32_t next = k + 1 < chunks ? file_.allocate_page(close_reserve_pages) : 0;
        chunk_page.reset(lval_owner);
        uint8_t row = 0;
        uint8_t* p = chunk_page.add_row(chain_next_bytes + n, row);
        put_u32(p, next == 0 ? 0 : make_row_pointer(next, 0));
        std::memcpy(p + chain_next_bytes, bytes.data() + k * chain_chunk, n);
        // Chain pages are written as soon as they are filled, unlike the shared page, which waits
        // for finish_page.
        file_.write(page, chunk_page.bytes());
        owned_.add(page);
        page = next;
    }
}

// Writes the shared page without retiring it, so later stores keep filling it and finish_page
// writes it again.
void long_value_writer::write_current() {
    if (page_no_ != 0 && !page_.empty()) file_.write(page_no_, page_.bytes());
}

void long_value_writer::flush() {
    // The last shared page is finished first, so its page is written and recorded in owned_ before
    // owned_ is flushed.
    finish_page();
    owned_.flush();
}

// An inline reference carries the length with the inline flag and a zero pointer. read_long_value
// takes the bytes from the row right after this header.
void write_inline_reference(uint8_t* reference, std::size_t length) {
    std::memset(reference, 0, long_value_header);
    put_u32(reference + long_value_field::length, uint32_t(length) | long_value_inline);
}

void read_long_value(page_file& file, std::span<const uint8_t> in_row, std::vector<uint8_t>& out) {
    out.clear();
    // An empty cell reads as an empty value.
    if (in_row.empty()) return;
    if (in_row.size() < long_value_header) damaged("long value reference shorter than its header");
    uint32_t head = get_u32(in_row.data() + long_value_field::length);
    uint32_t length = head & long_value_length_mask;
    uint32_t pointer = get_u32(in_row.data() + long_value_field::pointer);
    // A header flagged both inline and single is rejected.
    if ((head & long_value_inline) && (head & long_value_single)) damaged("long value reference kind");
    if (head & long_value_inline) {
        if (pointer != 0) damaged("long value inline reference with a pointer");
        if (long_value_header + length > in_row.size()) damaged("long value longer than its row");
        out.assign(in_row.begin() + long_value_header, in_row.begin() + long(long_value_header + length));
        return;
    }
    // A length larger than the whole file is refused before any memory is reserved for it.
    if (uint64_t(length) > uint64_t(file.page_count()) * page_size) damaged("long value longer than the file");
    // Refuses page 0, pages past the end, pages that are not data pages and pages of another
    // owner. Format errors raised while reading the row name its page.
    auto row_at = [&](uint32_t ptr) {
        uint32_t page_no = row_pointer_page(ptr);
        if (page_no == 0 || page_no >= file.page_count()) damaged("long value pointer past the file end", page_no);
        const uint8_t* page = file.view(page_no);
        if (page[page_type_at] != page_type::data) damaged("long value page is no data page", page_no);
        if (data_page_owner(page) != lval_owner) damaged("long value page owner", page_no);
        return on_page(page_no, [&] {
            check_data_page(page);
            return read_page_row(page, row_pointer_row(ptr));
        });
    };
    if (head & long_value_single) {
        page_row r = row_at(pointer);
        // A row may be longer than the recorded length, and only the first length bytes are taken.
        if (r.bytes.size() < length) damaged("long value row shorter than its length", row_pointer_page(pointer));
        out.assign(r.bytes.begin(), r.bytes.begin() + length);
        return;
    }
    out.reserve(length);
    // The guard allows at most page_count*255 chain rows, which stops a chain that loops. A zero
    // pointer before length bytes are read means the chain is cut short.
    for (uint32_t guard = 0; out.size() < length; ++guard) {
        if (pointer == 0 || guard > file.page_count() * 255u) damaged("long value chain ends early or loops");
        page_row r = row_at(pointer);
        if (r.bytes.size() < chain_next_bytes)
            damaged("long value chain row without its next pointer", row_pointer_page(pointer));
        uint32_t next = get_u32(r.bytes.data());
        // The last chunk is cut at the remaining length.
        std::size_t n = std::min<std::size_t>(r.bytes.size() - chain_next_bytes, length - out.size());
        out.insert(out.end(), r.bytes.begin() + long(chain_next_bytes), r.bytes.begin() + long(chain_next_bytes + n));
        pointer = next;
    }
}

}  // namespace jet

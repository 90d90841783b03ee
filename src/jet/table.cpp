/*
 * Creates, fills and reads the tables of a database file through a shared `table_state`.
 * `make_new_table` checks names, plans the on-disk definition, allocates its pages and sets up the
 * page map, long-value writers and index builders, then writes the definition at once. `append`
 * encodes each row, checks it against the indexes, stores its long values and places it on the
 * current data page. `finish` flushes all of this and rewrites the definition, after which the
 * table is read-only. `load_table` rebuilds a `table_def` from a stored definition and its column
 * properties, and `cursor` walks the data pages, following overflow pointers.
 */
#include "jet/table.hpp"

#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/index_tdef.hpp"
#include "jet/jet_errors.hpp"
#include "jet/table_state.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

namespace {

constexpr std::size_t max_name_length = 64;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); for example "Über" is 5
// bytes but 4 units. Names longer than 64 units are rejected, as are empty names, names with a
// leading space, control bytes below 0x20 and any of . ! ` [ ]. Bytes of 0x80 and above pass the
// character test.
void check_name(const std::string& name) {
    std::size_t units = 0;
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++units;
    bool bad = name.empty() || units > max_name_length || name.front() == ' ';
    for (unsigned char c : name)
        if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']') bad = true;
    if (bad) throw jet_error(jet_error_code::invalid_name, name);
}

}  // namespace

void check_object_name(const std::string& name) { check_name(name); }

table_state& state_of(table& t) { return *t.state_; }

// A page_no of 0 means no data page has been started yet, so there is nothing to write.
void table_state::write_current_page() {
    if (page_no != 0) db->file->write(page_no, page.bytes());
}

// Copies the live row count and auto number into the definition before encoding it, so it is never
// stale. Pages are only added, never released, when the encoded definition grows.
void table_state::write_definition() {
    disk.row_count = row_count;
    disk.auto_number = auto_number;
    auto bytes = encode_tdef(disk);
    while (tdef_page_count(bytes.size()) > tdef_pages.size()) tdef_pages.push_back(db->file->allocate_page());
    write_tdef_pages(*db->file, tdef_pages, bytes);
}

// Flushes the open data page and long-value pages first, because rows are read back from the file.
// Slots flagged deleted or overflow are skipped. The refs point into `row`, which is reused for
// each slot, so they are valid only during that one visit.
void table_state::visit_stored_rows(const table_indexes::row_visitor& visit) {
    write_current_page();
    for (auto& lv : long_values)
        if (lv) lv->write_current();
    std::array<uint8_t, page_size> bytes{};
    std::vector<value> row;
    std::vector<value_ref> refs;
    for (uint32_t page_number : data_pages) {
        db->file->read(page_number, bytes);
        const uint16_t slots = on_page(page_number, [&] { return check_data_page(bytes.data()); });
        for (uint16_t slot = 0; slot < slots; ++slot) {
            page_row stored = read_page_row(bytes.data(), slot);
            if (stored.deleted || stored.overflow) continue;
            decode_row(layout, stored.bytes, *db->file, row);
            refs.clear();
            for (const value& v : row) refs.push_back(v.ref());
            visit(refs, page_number, uint8_t(slot));
        }
    }
}

// The index set is created only when it is first needed, for tables made without indexes. The
// builder scans existing rows through the callback. `def.indexes` is extended only after
// `add_index` returns, so a throw leaves the definition unchanged.
uint32_t table_state::add_index(const index_def& index) {
    if (!writable || !db->open) throw jet_error(jet_error_code::read_only);
    if (!indexes) indexes = start_table_indexes(def, tdef_pages.front(), system, *db->file);
    uint32_t number =
        indexes->add_index(index, [this](const table_indexes::row_visitor& visit) { visit_stored_rows(visit); });
    def.indexes.push_back(index);
    return number;
}

// The order of steps matters. Data and long-value pages go first, then the owned-page map, then
// the indexes, which update `disk`, and the definition last so that it records all of them.
// Clearing `writable` makes a second call do nothing.
void table_state::finish() {
    if (!writable) return;
    write_current_page();
    for (auto& lv : long_values)
        if (lv) lv->flush();
    owned->flush();
    if (indexes) finish_table_indexes(*indexes, def, *db->file, *db->maps, disk);
    write_definition();
    writable = false;
}

std::unique_ptr<table> make_new_table(database_state& db, const table_def& def, bool system,
                                      std::vector<uint32_t> tdef_pages) {
    check_name(def.name);
    // Duplicate column names are found case-insensitively by comparing each name with every
    // earlier one.
    for (std::size_t a = 0; a < def.columns.size(); ++a) {
        check_name(def.columns[a].name);
        for (std::size_t b = 0; b < a; ++b)
            if (tk_equal_nocase(def.columns[a].name, def.columns[b].name))
                throw jet_error(jet_error_code::field_defined_twice);
    }
    auto st = std::make_unique<table_state>();
    st->db = &db;
    st->def = def;
    st->system = system;
    st->writable = true;
    st->disk = plan_tdef(def, system);
    index_plan plan = plan_indexes(def, system);
    fill_tdef_indexes(st->disk, def, plan, {}, {});
    // With no pages given, the page count is estimated from a probe definition. The probe holds a
    // placeholder lv_maps entry for each long-value column, because the real entries are added
    // only further down. `write_definition` still adds pages if the estimate falls short.
    if (tdef_pages.empty()) {
        tdef probe = st->disk;
        for (std::size_t k = 0; k < def.columns.size(); ++k)
            if (is_long_value(def.columns[k].type)) probe.lv_maps.push_back({uint16_t(k), 0, 0});
        std::size_t pages = tdef_page_count(encode_tdef(probe).size());
        for (std::size_t k = 0; k < pages; ++k) tdef_pages.push_back(db.file->allocate_page());
    }
    st->tdef_pages = std::move(tdef_pages);
    if (!def.indexes.empty()) st->indexes = start_table_indexes(def, st->tdef_pages.front(), system, *db.file);
    // The owned map will list this table's data pages; the free map starts as an empty inline map.
    st->owned = std::make_unique<reference_map_writer>(*db.file, *db.maps);
    st->disk.owned_map = st->owned->row_pointer();
    st->disk.free_map = db.maps->add(empty_inline_map());
    // There is one slot per column, and only long-value columns get a writer; the rest stay null.
    st->long_values.resize(def.columns.size());
    for (std::size_t k = 0; k < def.columns.size(); ++k) {
        if (!is_long_value(def.columns[k].type)) continue;
        st->long_values[k] = std::make_unique<long_value_writer>(*db.file, *db.maps);
        st->disk.lv_maps.push_back({uint16_t(k), st->long_values[k]->owned_map(), st->long_values[k]->free_map()});
    }
    st->layout = layout_of(st->disk);
    for (std::size_t k = 0; k < def.columns.size(); ++k) {
        st->layout.columns[k].required = def.columns[k].required;
        st->layout.columns[k].allow_zero_length = def.columns[k].allow_zero_length;
        // Grows-to-fit takes effect only for text columns.
        st->layout.columns[k].grows_to_fit = def.columns[k].grows_to_fit && def.columns[k].type == column_type::text;
        // A column already marked required never enters this list.
        if (def.columns[k].required_unless_null && !def.columns[k].required) st->required_unless_null.push_back(k);
    }
    st->encoder = std::make_unique<row_encoder>(st->layout);
    // Data pages are stamped with the first definition page as their owner, which `cursor::next`
    // checks. page_no stays 0, so the first append allocates a page.
    st->page.reset(st->tdef_pages.front());
    st->row_buffer.resize(page_size);
    st->write_definition();  // the definition is on disk from the start
    return std::unique_ptr<table>(new table(std::move(st)));
}

std::unique_ptr<table> load_table(database_state& db, uint32_t tdef_page, const std::string& name,
                                  const std::vector<property_set>& props) {
    auto st = std::make_unique<table_state>();
    st->db = &db;
    // Only the first definition page is recorded here.
    st->disk = on_page(tdef_page, [&] { return read_tdef(*db.file, tdef_page); });
    st->tdef_pages = {tdef_page};
    st->system = st->disk.table_type == table_type_system;
    st->layout = layout_of(st->disk);
    st->row_count = st->disk.row_count;
    st->auto_number = st->disk.auto_number;
    st->def.name = name;
    for (auto& c : st->layout.columns) {
        column_def d;
        d.name = c.name;
        d.type = c.type;
        d.size = c.length;
        d.precision = c.precision;
        d.scale = c.scale;
        d.auto_number = c.auto_number || c.auto_guid;
        d.compressed_unicode = c.compress;
        d.sort_order = c.sort_order;
        // Properties apply to a column when their object name matches it case-insensitively; sets
        // with an empty object name are skipped. Required, AllowZeroLength and DecimalPlaces come
        // from the first data byte and are ignored when there is no data.
        for (const auto& set : props) {
            if (set.object.empty() || !tk_equal_nocase(set.object, c.name)) continue;
            for (const auto& p : set.properties) {
                if (p.name == "Required" && !p.data.empty()) d.required = p.data[0] != 0;
                else if (p.name == "AllowZeroLength" && !p.data.empty()) d.allow_zero_length = p.data[0] != 0;
                else if (p.name == "DefaultValue") d.default_value = property_text(p);
                else if (p.name == "DecimalPlaces" && !p.data.empty()) d.decimal_places = p.data[0];
            }
        }
        st->def.columns.push_back(std::move(d));
    }
    for (const auto& li : st->disk.logical_indexes) {
        // A logical index that names a real index past the end of the list is dropped.
        if (li.real_number >= st->disk.real_indexes.size()) continue;
        const auto& ri = st->disk.real_indexes[li.real_number];
        index_def ix;
        ix.name = li.name;
        ix.primary = li.index_type == logical_type_primary;
        ix.unique = (ri.flags & index_flag_unique) != 0;
        ix.ignore_nulls = (ri.flags & index_flag_ignore_nulls) != 0;
        ix.required = (ri.flags & index_flag_required) != 0;
        if (li.fk_type != 0) {
            ix.foreign_key.side = li.fk_type;
            ix.foreign_key.other_index = li.fk_index;
            ix.foreign_key.other_table = li.fk_table;
            ix.foreign_key.cascade_updates = li.cascade_updates != 0;
            ix.foreign_key.cascade_deletes = (li.cascade_deletes & tdef_cascade_delete_rows) != 0;
            ix.foreign_key.cascade_null = (li.cascade_deletes & tdef_cascade_delete_null) != 0;
        }
        // Key entries hold column numbers, which are mapped to layout positions; unused key slots
        // are skipped.
        for (std::size_t k = 0; k < ri.columns.size(); ++k) {
            if (ri.columns[k] == tdef_unused_key_column) continue;
            for (std::size_t pos = 0; pos < st->layout.columns.size(); ++pos)
                if (st->layout.columns[pos].number == ri.columns[k])
                    ix.columns.push_back({uint16_t(pos), ri.orders[k] != 0});
        }
        st->def.indexes.push_back(std::move(ix));
    }
    return std::unique_ptr<table>(new table(std::move(st)));
}

table::table(std::unique_ptr<table_state> state) : state_(std::move(state)) {}

// Joins one entry per column that has a non-empty unread note, separated by "; ". The result is
// empty when there are no such columns.
std::string table::unread_columns() const {
    std::string out;
    for (const auto& c : state_->layout.columns) {
        if (!*c.unread) continue;
        if (!out.empty()) out += "; ";
        out += "column " + c.name + ": " + c.unread + " are not read";
    }
    return out;
}
table::~table() = default;

const table_def& table::def() const { return state_->def; }
const std::string& table::name() const { return state_->def.name; }
uint32_t table::tdef_page() const { return state_->tdef_pages.front(); }
bool table::system() const { return state_->system; }
uint32_t table::row_count() const { return state_->row_count; }
int32_t table::last_auto_number() const { return int32_t(state_->auto_number); }

// Builds the encoder on first use, since loaded tables have none. The size is computed as if this
// row took the next auto number.
std::size_t table::row_size(std::span<const value_ref> row) const {
    auto& st = *state_;
    if (!st.encoder) st.encoder = std::make_unique<row_encoder>(st.layout);
    return st.encoder->prepare(row, st.auto_number + 1);
}

// Checks run before anything is written: the table must be writable and the database open, the row
// must fit max_row_size, and the indexes must accept it under the auto number it would get.
void table::append(std::span<const value_ref> row) {
    auto& st = *state_;
    if (!st.writable || !st.db->open) throw jet_error(jet_error_code::read_only);
    std::size_t size = st.encoder->prepare(row, st.auto_number + 1);
    if (size > max_row_size) throw jet_error(jet_error_code::record_too_large);
    if (st.indexes) st.indexes->check(row, int64_t(st.auto_number) + 1);
    // The row is built aside (its long values stored) before it takes a slot, so a failure on
    // the way leaves no partial row on the page.
    st.encoder->write(row, st.row_buffer.data(),
                      [&st](std::size_t column, std::span<const uint8_t> bytes, uint8_t* reference) {
                          st.long_values[column]->store(bytes, reference);
                      });
    // A new page is needed when none is open or the row does not fit. Before allocating, the pages
    // still owed by every table's pending indexes, plus the catalog's pending pages, are set as a
    // reserve so data pages cannot take them. The new number is obtained before the full page is
    // written out and the buffer is reset.
    if (st.page_no == 0 || !st.page.fits(size)) {
        uint32_t index_pages = 0;
        for (const auto& t : st.db->tables)
            if (t && state_of(*t).indexes) index_pages += state_of(*t).indexes->pages_needed();
        st.db->file->set_index_reserve(index_pages + st.db->pending_catalog_pages());
        uint32_t next = st.db->file->allocate_page(close_reserve_pages);
        st.write_current_page();
        st.page.reset(st.tdef_pages.front());
        st.page_no = next;
        st.owned->add(st.page_no);
        st.data_pages.push_back(st.page_no);
    }
    uint8_t row_number = 0;
    std::memcpy(st.page.add_row(size, row_number), st.row_buffer.data(), size);
    // The index entry uses the slot the row actually got.
    if (st.indexes) st.indexes->add(row, st.page_no, row_number, int64_t(st.auto_number) + 1);
    ++st.row_count;
    // A null stored in a column that was to become required keeps it as it is.
    for (std::size_t k = 0; k < st.required_unless_null.size();) {
        if (row[st.required_unless_null[k]].is_null())
            st.required_unless_null.erase(st.required_unless_null.begin() + k);
        else ++k;
    }
    // A text field that grows to fit takes the stored value's length; the definition on disk
    // gets it when the table is finished.
    for (auto [column, length] : st.encoder->grown()) {
        st.layout.columns[column].length = length;
        st.disk.columns[column].length = length;
        st.def.columns[column].size = length;
    }
    // The counter only moves forward and never past INT32_MAX. For example, with auto_number 5 a
    // stored value of 10 makes it 10, so the next generated value is 11.
    int64_t a = st.encoder->auto_value();
    if (a > int64_t(st.auto_number) && a <= INT32_MAX) st.auto_number = uint32_t(a);
}

// `pages` is the fixed list to walk, `page_index` the next entry to load, and `row_index` /
// `rows_on_page` the position within the loaded page.
struct table::cursor::impl {
    table_state* st = nullptr;
    std::vector<uint32_t> pages;
    std::size_t page_index = 0;
    uint16_t row_index = 0;
    uint16_t rows_on_page = 0;
    uint32_t page_no = 0;  // the page held in `page`
    std::array<uint8_t, page_size> page{};
    std::vector<value> row;
};

table::cursor::cursor(std::unique_ptr<impl> p) : impl_(std::move(p)) {}
table::cursor::cursor(cursor&&) noexcept = default;
table::cursor::~cursor() = default;
const std::vector<value>& table::cursor::row() const { return impl_->row; }

bool table::cursor::next() {
    impl& c = *impl_;
    page_file& file = *c.st->db->file;
    for (;;) {
        // When the page is used up, the next listed page is loaded and checked: it must lie within
        // the file, be a data page and belong to this table. Returns false after the last page.
        if (c.row_index >= c.rows_on_page) {
            if (c.page_index >= c.pages.size()) return false;
            uint32_t page_no = c.pages[c.page_index++];
            if (page_no >= file.page_count()) throw jet_format_error("data page past the file end", page_no);
            file.read(page_no, c.page);
            c.page_no = page_no;
            c.row_index = 0;
            c.rows_on_page = 0;
            // The table's map lists only data pages of this table.
            if (c.page[page_type_at] != page_type::data) throw jet_format_error("table page is no data page", page_no);
            if (data_page_owner(c.page.data()) != c.st->tdef_pages.front())
                throw jet_format_error("table page owned by another table", page_no);
            c.rows_on_page = on_page(page_no, [&] { return check_data_page(c.page.data()); });
            continue;
        }
        page_row r = on_page(c.page_no, [&] { return read_page_row(c.page.data(), c.row_index++); });
        if (r.deleted) continue;
        // The stub's first 4 bytes are a row pointer, or 0 if it is shorter. At most four hops are
        // followed; if every target is again an overflow row, the row is skipped rather than
        // returned.
        if (r.overflow) {
            // The row lives elsewhere; follow the pointer (at most a few hops).
            std::vector<uint8_t> moved;
            uint32_t ptr = r.bytes.size() >= 4 ? get_u32(r.bytes.data()) : 0;
            bool found = false;
            for (int hop = 0; hop < 4 && !found; ++hop) {
                uint32_t pg = row_pointer_page(ptr);
                if (pg == 0 || pg >= file.page_count())
                    throw jet_format_error("overflow row pointer past the file end", c.page_no);
                const uint8_t* target = file.view(pg);
                if (target[page_type_at] != page_type::data)
                    throw jet_format_error("overflow row pointer to no data page", pg);
                // The target row carries the deleted flag too (Access sets it so that a walk
                // over the pages does not see the row twice): only the pointer counts here.
                page_row t = on_page(pg, [&] {
                    check_data_page(target);
                    return read_page_row(target, row_pointer_row(ptr));
                });
                if (t.overflow) {
                    ptr = t.bytes.size() >= 4 ? get_u32(t.bytes.data()) : 0;
                    continue;
                }
                moved.assign(t.bytes.begin(), t.bytes.end());
                found = true;
            }
            if (!found) continue;
            on_page(row_pointer_page(ptr), [&] { decode_row(c.st->layout, moved, file, c.row); });
            return true;
        }
        on_page(c.page_no, [&] { decode_row(c.st->layout, r.bytes, file, c.row); });
        return true;
    }
}

// A table being written is flushed and walked through its in-memory page list. A loaded table is
// walked through its owned-page map, and with no map the cursor yields no rows. The cursor keeps a
// pointer to the table state, so it must not outlive the table.
table::cursor table::rows() const {
    auto& st = *state_;
    auto c = std::make_unique<cursor::impl>();
    c->st = &st;
    if (st.writable) {
        st.write_current_page();
        for (auto& lv : st.long_values)
            if (lv) lv->write_current();
        c->pages = st.data_pages;
    } else if (st.disk.owned_map != 0) {
        for_each_mapped_page(*st.db->file, st.disk.owned_map, [&](uint32_t p) { c->pages.push_back(p); });
    }
    return cursor(std::move(c));
}

// `row` is the cursor's buffer and is overwritten by the next step, so `fn` must copy whatever it
// keeps.
void table::for_each_row(const std::function<void(const std::vector<value>&)>& fn) const {
    auto c = rows();
    while (c.next()) fn(c.row());
}

}  // namespace jet

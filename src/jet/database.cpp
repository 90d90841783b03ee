#include "jet/database.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "jet/data_page.hpp"
#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/relationships.hpp"
#include "jet/system_catalog.hpp"
#include "jet/table_state.hpp"
#include "jet/text_codec.hpp"
#include "jet/usage_map.hpp"
#include "tk/tk_atomic_file.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

namespace {

// Reads "KEY=value" out of CreateDatabase's locale text (";LANGID=0x0409;CP=1252;COUNTRY=0").
long locale_number(std::string_view text, std::string_view key, long fallback) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(pos, end - pos);
        if (part.size() > key.size() && tk_equal_nocase(part.substr(0, key.size()), key) && part[key.size()] == '=') {
            std::string v(part.substr(key.size() + 1));
            try {
                return std::stol(v, nullptr, 0);
            } catch (const std::exception&) {
                return fallback;
            }
        }
        pos = end + 1;
    }
    return fallback;
}

// Writes page 1: row 0 the database-wide map of free pages (set bit = free; pages past the end
// of the file are free), row 1 an empty map.
void write_global_map(page_file& file) {
    // Room for row 0's bitmap: the page less its header, the two row slots, row 1 and row 0's
    // own map header.
    constexpr std::size_t inline_capacity_bytes =
        page_size - data_page_header - 2 * row_slot_bytes - map_row_length - map_row_field::bitmap;
    constexpr uint32_t global_map_owner = 1;
    uint32_t n = file.page_count();
    data_page_builder page(global_map_owner);
    uint8_t row_no = 0;
    if ((n + 7) / 8 <= inline_capacity_bytes) {
        std::size_t bitmap = std::max<std::size_t>(64, ((n + 7) / 8 + 7) / 8 * 8);
        bitmap = std::min(bitmap, inline_capacity_bytes);
        uint8_t* row = page.add_row(map_row_field::bitmap + bitmap, row_no);
        std::memset(row, 0, map_row_field::bitmap + bitmap);
        row[map_row_field::type] = map_type_inline;
        uint8_t* bits = row + map_row_field::bitmap;
        for (std::size_t bit = n; bit < bitmap * 8; ++bit) bits[bit / 8] |= uint8_t(1u << (bit % 8));
    } else {
        // A reference map: enough bitmap pages to cover the file including themselves.
        std::vector<uint32_t> bitmap_pages;
        while (bitmap_pages.size() * pages_per_bitmap_page < file.page_count())
            bitmap_pages.push_back(file.allocate_page());
        n = file.page_count();
        if (bitmap_pages.size() > reference_slots) throw jet_error(jet_error_code::size_limit);
        uint8_t* row = page.add_row(map_row_length, row_no);
        std::memset(row, 0, map_row_length);
        row[map_row_field::type] = map_type_reference;
        for (std::size_t k = 0; k < bitmap_pages.size(); ++k) {
            put_u32(row + map_row_field::pages + map_page_number_bytes * k, bitmap_pages[k]);
            std::array<uint8_t, page_size> bits;
            start_bitmap_page(bits);
            for (uint32_t b = 0; b < pages_per_bitmap_page; ++b) {
                uint64_t pg = uint64_t(k) * pages_per_bitmap_page + b;
                if (pg >= n) set_bitmap_bit(bits, b);
            }
            file.write(bitmap_pages[k], bits);
        }
    }
    std::memset(page.add_row(map_row_length, row_no), 0, map_row_length);
    file.write(1, page.bytes());
}

int32_t as_i32(uint32_t v) { return int32_t(v); }

// The sort order of a new file's text keys: General from Access 2010 on, General (legacy)
// before. The Access 2010+ files mark every column with it, not only text and memo columns.
text_sort_order sort_order_of(jet_format format) {
    return format == jet_format::jet4 || format == jet_format::ace12 ? text_sort_order::general_legacy
                                                                     : text_sort_order::general;
}

// True when files of the format hold columns of the type: Large Number from Access 2016 on,
// Date/Time Extended from Access 2019 on; attachments and multi-valued fields never (this
// engine does not write them).
bool format_holds(jet_format format, column_type type) {
    switch (type) {
    case column_type::big_integer: return format == jet_format::ace16 || format == jet_format::ace17;
    case column_type::date_time_ext: return format == jet_format::ace17;
    case column_type::complex: return false;
    default: return true;
    }
}

table_def with_sort_order(table_def def, text_sort_order order) {
    for (auto& c : def.columns) c.sort_order = order;
    return def;
}

// A failure of the file system while creating or committing the file, as Jet reports it.
[[noreturn]] void throw_file_error(const std::system_error& e, const std::filesystem::path& path) {
    switch (e.code().value()) {
    case ENOSPC:
    case EDQUOT: throw jet_error(jet_error_code::disk_space, path.string());
    case ENOENT: throw jet_error(jet_error_code::invalid_path, path.string());
    case EACCES:
    case EPERM:
    case EROFS: throw jet_error(jet_error_code::cannot_open, path.string());
    default: throw jet_error(jet_error_code::io_error, path.string());
    }
}

// The system tables of the Access 2007+ formats (MSysComplexColumns, the complex-type templates):
// tables of the user type, listed with their flags, no owner and no permission rows.
void add_ace_system_table(database_state& st, const table_def& system_def, text_sort_order order,
                          uint32_t object_flags) {
    const table_def def = with_sort_order(system_def, order);
    auto t = make_new_table(st, def, true, {});
    table_state& ts = state_of(*t);
    ts.disk.table_type = table_type_user;
    if (object_flags == complex_type_object_flags) {
        // Access writes the templates' columns without the system column flag, the attachment
        // template's with 0x10 in the extended flags instead, and the Decimal template's with the
        // sort-order version and without the fixed flag (the table stays empty).
        const bool attachment = def.name == "MSysComplexType_Attachment";
        for (tdef_column& c : ts.disk.columns) {
            c.flags &= uint8_t(~column_flag::system);
            if (attachment) c.ext_flags |= attachment_template_ext_flag;
            if (c.type == uint8_t(column_type::numeric)) {
                c.flags &= uint8_t(~column_flag::fixed);
                if (order == text_sort_order::general) c.misc[3] = 1;
            }
        }
    }
    ts.write_definition();
    const uint32_t id = t->tdef_page();
    std::vector<value_ref> row(catalog_col::count);
    row[catalog_col::id] = value_ref::of_int(as_i32(id));
    row[catalog_col::parent_id] = value_ref::of_int(as_i32(tables_container_id));
    row[catalog_col::name] = value_ref::of_text(def.name);
    row[catalog_col::type] = value_ref::of_int(int16_t(catalog_type::table));
    row[catalog_col::date_create] = value_ref::of_date(st.header.created);
    row[catalog_col::date_update] = value_ref::of_date(st.header.created);
    row[catalog_col::flags] = value_ref::of_int(as_i32(object_flags));
    st.objects->append(row);
    st.infos.push_back({def.name, id, object_flags, id});
    st.properties.emplace_back();
    st.tables.push_back(std::move(t));
}

}  // namespace

database::database() : state_(std::make_unique<database_state>()) {}

database::~database() {
    try {
        if (state_ && state_->open) close();
    } catch (...) {
        // A destructor cannot report; the temporary file stays beside the destination.
    }
}

const std::filesystem::path& database::path() const { return state_->path; }
bool database::read_only() const { return state_->read_only; }
bool database::is_open() const { return state_->open; }
uint16_t database::code_page() const { return state_->header.code_page; }
uint16_t database::sort_order() const { return state_->header.sort_order; }
jet_format database::format() const { return state_->header.format; }
const std::vector<table_info>& database::tables() const { return state_->infos; }

std::unique_ptr<database> database::create(const std::filesystem::path& path, const create_options& options) {
    std::unique_ptr<database> db(new database());
    database_state& st = *db->state_;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) throw jet_error(jet_error_code::database_exists);
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (!std::filesystem::is_directory(folder, ec) || path.filename().empty())
        throw jet_error(jet_error_code::invalid_path, path.string());
    st.path = path;
    tk_remove_stale_temp_files(folder.string());
    try {
        st.temp = std::make_unique<tk_atomic_file>(path.string(), 0644);
    } catch (const std::system_error& e) {
        throw_file_error(e, path);
    }
    st.file = std::make_unique<page_file>(st.temp->fd(), path, options.cache_pages);
    st.file->set_page_limit(options.page_limit);
    st.created = true;
    st.read_only = false;
    st.open = true;
    try {
        page_file& file = *st.file;
        st.header.sort_order = uint16_t(locale_number(options.locale, "LANGID", 0x0409));
        st.header.code_page = uint16_t(locale_number(options.locale, "CP", 1252));
        st.header.created = ole_now();
        st.header.format = options.format;
        st.header.sort_version = sort_order_of(options.format) == text_sort_order::general ? 1 : 0;
        std::array<uint8_t, page_size> page{};
        build_header_page(st.header, page);
        file.write(file.allocate_page(), page);
        uint32_t global_map = file.allocate_page();
        (void)global_map;
        uint32_t pages[4];
        for (auto& p : pages) p = file.allocate_page();
        st.maps = std::make_unique<map_row_store>(file);
        const text_sort_order order = sort_order_of(options.format);
        table_def defs[4] = {with_sort_order(msys_objects_def(), order), with_sort_order(msys_aces_def(), order),
                             with_sort_order(msys_queries_def(), order),
                             with_sort_order(msys_relationships_def(), order)};
        for (int k = 0; k < 4; ++k) {
            st.tables.push_back(make_new_table(st, defs[k], true, {pages[k]}));
            st.infos.push_back({defs[k].name, pages[k], system_object_flag, pages[k]});
            st.properties.emplace_back();
        }
        st.objects = st.tables[0].get();
        st.aces = st.tables[1].get();
        double now = st.header.created;
        std::vector<value_ref> row(catalog_col::count);
        for (const auto& c : new_catalog_rows(pages[0], pages[1], pages[2], pages[3])) {
            std::fill(row.begin(), row.end(), value_ref::null());
            row[catalog_col::id] = value_ref::of_int(as_i32(c.id));
            row[catalog_col::parent_id] = value_ref::of_int(as_i32(c.parent_id));
            row[catalog_col::name] = value_ref::of_text(c.name);
            row[catalog_col::type] = value_ref::of_int(int16_t(c.type));
            row[catalog_col::date_create] = value_ref::of_date(now);
            row[catalog_col::date_update] = value_ref::of_date(now);
            row[catalog_col::owner] =
                value_ref::of_binary(c.engine_owned ? engine_sid(options.format) : owner_sid(options.format));
            row[catalog_col::flags] = value_ref::of_int(as_i32(c.flags));
            st.objects->append(row);
        }
        for (const auto& a : new_ace_rows(options.format, pages[0], pages[1], pages[2], pages[3])) {
            value_ref ace[4] = {value_ref::of_int(as_i32(a.object_id)), value_ref::of_binary(a.sid),
                                value_ref::of_int(a.acm), value_ref::of_bool(a.inheritable)};
            st.aces->append(ace);
        }
        if (options.format != jet_format::jet4) {
            add_ace_system_table(st, msys_complex_columns_def(), order, system_object_flag);
            // Access 2019's new files keep the templates in the legacy sort order.
            const text_sort_order template_order =
                options.format == jet_format::ace17 ? text_sort_order::general_legacy : order;
            for (const table_def& def : msys_complex_type_defs())
                add_ace_system_table(st, def, template_order, complex_type_object_flags);
        }
    } catch (...) {
        st.open = false;
        st.file.reset();
        st.temp.reset();
        throw;
    }
    return db;
}

std::unique_ptr<database> database::open(const std::filesystem::path& path, bool read_only, std::string_view password) {
    std::unique_ptr<database> db(new database());
    database_state& st = *db->state_;
    st.path = path;
    st.read_only = read_only;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw jet_error(jet_error_code::file_not_found, path.string());
    st.file = std::make_unique<page_file>(path, page_file::mode::read_only);
    if (st.file->page_count() < 3) throw jet_error(jet_error_code::unrecognized_format, path.string());
    std::array<uint8_t, page_size> page{};
    st.file->read(0, page);
    st.header = read_header_page(page);
    if (!st.header.password.empty() && st.header.password != password)
        throw jet_error(jet_error_code::invalid_password);
    st.open = true;
    // The catalog: every row of MSysObjects whose type is a table.
    auto objects = load_table(st, 2, "MSysObjects", {});
    const auto& cols = state_of(*objects).layout.columns;
    auto find = [&](const char* name) {
        for (std::size_t k = 0; k < cols.size(); ++k)
            if (cols[k].name == name) return int(k);
        return -1;
    };
    int c_id = find("Id"), c_name = find("Name"), c_type = find("Type"), c_flags = find("Flags"),
        c_prop = find("LvProp");
    if (c_id < 0 || c_name < 0 || c_type < 0) throw jet_format_error("catalog without its Id, Name or Type column", 2);
    bool objects_listed = false;
    auto cursor = objects->rows();
    std::size_t guard = 0;
    while (cursor.next()) {
        if (++guard > 1000000) throw jet_error(jet_error_code::unrecognized_format, path.string());
        const auto& r = cursor.row();
        if (r[std::size_t(c_type)].kind != value_kind::integer ||
            (r[std::size_t(c_type)].i & catalog_type_mask) != int16_t(catalog_type::table))
            continue;
        table_info info;
        info.name = r[std::size_t(c_name)].text;
        info.id = uint32_t(r[std::size_t(c_id)].i);
        info.flags = c_flags >= 0 ? uint32_t(r[std::size_t(c_flags)].i) : 0;
        // A row whose page is not a table definition stays listed: opening that table names
        // the damage.
        info.tdef_page = info.id & catalog_id_page_mask;
        std::vector<property_set> props;
        if (c_prop >= 0 && !r[std::size_t(c_prop)].bytes.empty()) {
            try {
                props = decode_property_blob(r[std::size_t(c_prop)].bytes);
            } catch (const jet_error&) {
                props.clear();  // damaged properties do not hide the table
            }
        }
        if (info.tdef_page == 2) objects_listed = true;
        st.infos.push_back(std::move(info));
        st.properties.push_back(std::move(props));
    }
    st.tables.resize(st.infos.size());
    for (std::size_t k = 0; k < st.infos.size(); ++k)
        if (st.infos[k].tdef_page == 2) st.tables[k] = std::move(objects);
    (void)objects_listed;
    return db;
}

table* database::find_table(std::string_view name) {
    database_state& st = *state_;
    for (std::size_t k = 0; k < st.infos.size(); ++k) {
        if (!tk_equal_nocase(st.infos[k].name, name)) continue;
        if (!st.tables[k]) {
            st.tables[k] = load_table(st, st.infos[k].tdef_page, st.infos[k].name, st.properties[k]);
            state_of(*st.tables[k]).def.name = st.infos[k].name;
        }
        return st.tables[k].get();
    }
    return nullptr;
}

namespace {

// Column properties Access keeps in the catalog row's property blob.
std::vector<property_set> column_properties(const table_def& def) {
    std::vector<property_set> props(1);
    for (const auto& c : def.columns) {
        property_set set;
        set.object = c.name;
        if (!c.default_value.empty()) set.properties.push_back(text_property("DefaultValue", c.default_value));
        if (c.required) set.properties.push_back(bool_property("Required", true));
        if (c.decimal_places != 255) {
            property places;
            places.name = "DecimalPlaces";
            places.type = uint8_t(column_type::byte);
            places.data = {c.decimal_places};
            set.properties.push_back(std::move(places));
        }
        if (c.type == column_type::text || c.type == column_type::memo) {
            set.properties.push_back(bool_property("AllowZeroLength", c.allow_zero_length));
            set.properties.push_back(bool_property("UnicodeCompression", c.compressed_unicode));
        }
        if (!set.properties.empty()) props.push_back(std::move(set));
    }
    return props;
}

// The catalog row of the table at position k of infos, created at the given time.
void append_catalog_row(database_state& st, std::size_t k, double created) {
    std::vector<uint8_t> blob;
    if (st.properties[k].size() > 1) blob = encode_property_blob(st.properties[k]);
    const table_info& info = st.infos[k];
    std::vector<value_ref> row(catalog_col::count);
    row[catalog_col::id] = value_ref::of_int(as_i32(info.tdef_page));
    row[catalog_col::parent_id] = value_ref::of_int(as_i32(tables_container_id));
    row[catalog_col::name] = value_ref::of_text(info.name);
    row[catalog_col::type] = value_ref::of_int(int16_t(catalog_type::table));
    row[catalog_col::date_create] = value_ref::of_date(created);
    row[catalog_col::date_update] = value_ref::of_date(created);
    row[catalog_col::owner] = value_ref::of_binary(owner_sid(st.header.format));
    row[catalog_col::flags] = value_ref::of_int(0);
    if (!blob.empty()) row[catalog_col::lv_prop] = value_ref::of_binary(blob);
    st.objects->append(row);
}

// The catalog rows of the tables created since the last call, in their order, once their rows
// are written: a column that was to become required is required now unless a row stored null
// in it.
void append_pending_catalog_rows(database_state& st) {
    for (const auto& [k, created] : st.pending_catalog) {
        table_state& ts = state_of(*st.tables[k]);
        // From now on the column refuses null, as its property says.
        for (std::size_t column : ts.required_unless_null)
            ts.def.columns[column].required = ts.layout.columns[column].required = true;
        for (const column_def& c : ts.def.columns) {
            if (!c.required_unless_null || c.required) continue;
            TK_LOG(2, "Column '%s' of table '%s' holds nulls: not required", c.name.c_str(), ts.def.name.c_str());
        }
        ts.required_unless_null.clear();
        st.properties[k] = column_properties(ts.def);
        append_catalog_row(st, k, created);
    }
    st.pending_catalog.clear();
    st.pending_catalog_bytes = 0;
}

}  // namespace

table& database::create_table(const table_def& def) {
    database_state& st = *state_;
    if (!st.open) throw jet_error(jet_error_code::database_closed);
    if (!st.created || st.read_only) throw jet_error(jet_error_code::read_only);
    if (find_table(def.name) != nullptr) throw jet_error(jet_error_code::table_exists, def.name);
    for (const auto& c : def.columns)
        if (!format_holds(st.header.format, c.type)) throw jet_error(jet_error_code::invalid_field_type, c.name);
    auto t = make_new_table(st, with_sort_order(def, sort_order_of(st.header.format)), false, {});
    uint32_t id = t->tdef_page();
    const double now = ole_now();
    const std::size_t k = st.infos.size();
    st.infos.push_back({def.name, id, 0, id});
    st.properties.push_back(column_properties(def));
    st.tables.push_back(std::move(t));
    // The catalog row follows the table's rows, which settle the Required property of a column
    // that is required unless a row stores null in it.
    st.pending_catalog.emplace_back(k, now);
    table_def settled = def;
    for (column_def& c : settled.columns) c.required = c.required || c.required_unless_null;
    const std::size_t catalog_row_bytes = 256;  // a catalog row without its name and properties
    st.pending_catalog_bytes +=
        catalog_row_bytes + 2 * def.name.size() + encode_property_blob(column_properties(settled)).size();
    for (const auto& a : new_table_ace_rows(st.header.format, id)) {
        value_ref ace[4] = {value_ref::of_int(as_i32(a.object_id)), value_ref::of_binary(a.sid),
                            value_ref::of_int(a.acm), value_ref::of_bool(a.inheritable)};
        st.aces->append(ace);
    }
    return *st.tables.back();
}

void database::create_relationship(const relationship_def& def) {
    database_state& st = *state_;
    if (!st.open) throw jet_error(jet_error_code::database_closed);
    table* referencing = find_table(def.table);
    if (!referencing) throw jet_error(jet_error_code::object_not_found, def.table);
    table* referenced = find_table(def.referenced_table);
    if (!referenced) throw jet_error(jet_error_code::object_not_found, def.referenced_table);
    add_relationship(st, *referencing, *referenced, def);
}

std::vector<relationship_def> database::relationships() {
    if (!state_->open) throw jet_error(jet_error_code::database_closed);
    table* stored = find_table("MSysRelationships");
    return stored ? read_relationships(*stored) : std::vector<relationship_def>{};
}

void database::create_query(const query_def& def) {
    // Queries are saved once the tables' rows are written: the tables' catalog rows first,
    // in the order the tables were created.
    if (state_->open && state_->created && !state_->read_only) append_pending_catalog_rows(*state_);
    add_query(*state_, def);
}

std::vector<query_def> database::queries() {
    if (!state_->open) throw jet_error(jet_error_code::database_closed);
    table* objects = find_table("MSysObjects");
    table* stored = find_table("MSysQueries");
    return objects && stored ? read_queries(*objects, *stored) : std::vector<query_def>{};
}

void database::close() {
    database_state& st = *state_;
    if (!st.open) return;
    // The catalog rows that waited for the tables' rows, while the tables still take rows.
    if (st.created && !st.file->failed()) {
        try {
            st.file->release_reserve();
            append_pending_catalog_rows(st);
        } catch (...) {
            st.open = false;
            throw;
        }
    }
    st.open = false;
    if (!st.created) {
        st.file->close();
        return;
    }
    // Whatever fails below, the temporary file goes away with the holder.
    std::unique_ptr<tk_atomic_file> temp = std::move(st.temp);
    if (st.file->failed()) {
        st.file->close();
        throw jet_error(jet_error_code::io_error, st.path.string());
    }
    for (auto& t : st.tables)
        if (t) state_of(*t).finish();
    st.maps->flush();
    write_global_map(*st.file);
    st.file->sync();
    st.file->close();
    try {
        temp->commit();
    } catch (const std::system_error& e) {
        throw_file_error(e, st.path);
    }
}

}  // namespace jet

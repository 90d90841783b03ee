// Index maintenance of one table: checks per row, sorted runs in temporary files, B-trees at
// close. Run file record: uint16 key length, key bytes, uint32 row pointer (native order; the
// files live only while the table is written).
#include "jet/index_table.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <string_view>
#include <system_error>

#include "jet/jet_errors.hpp"
#include "jet/index_key.hpp"
#include "jet/jet_bytes.hpp"
#include "jet/page_file.hpp"
#include "tk/tk_temp_file.hpp"

namespace jet {
namespace {

constexpr std::size_t max_indexes = 32;
constexpr std::size_t max_index_columns = 10;
// Bytes of entries the indexes of one thread keep in memory (every table being written on
// that thread together); past it the largest buffers are sorted into run files.
constexpr std::size_t default_memory_budget = 96u << 20;

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Up to 8 key bytes from `from` on as a big-endian number, zeros past the key's end: keys
// whose heads differ compare as their heads do.
uint64_t head_of(std::string_view key, std::size_t from = 0) {
    uint64_t head = 0;
    for (std::size_t b = from; b < from + 8; ++b) head = (head << 8) | (b < key.size() ? uint8_t(key[b]) : 0);
    return head;
}

// How many bytes at the start every key of `refs` shares with the first, counted only when the
// heads of their first 8 bytes are all equal (0 otherwise: those heads tell keys apart).
template <class Refs, class KeyOf>
std::size_t shared_prefix(const Refs& refs, KeyOf key_of) {
    if (refs.empty()) return 0;
    const uint64_t head = refs.front().head;
    for (const auto& r : refs)
        if (r.head != head) return 0;
    const std::string_view first = key_of(refs.front());
    std::size_t shared = first.size();
    for (const auto& r : refs) {
        const std::string_view key = key_of(r);
        const std::size_t n = std::min(shared, key.size());
        shared = std::size_t(std::mismatch(first.begin(), first.begin() + std::ptrdiff_t(n), key.begin()).first -
                             first.begin());
    }
    return shared;
}

[[noreturn]] void temp_failure(int error, const std::string& folder) {
    if (error == ENOSPC || error == EDQUOT) throw jet_error(jet_error_code::temp_space, folder);
    throw jet_error(jet_error_code::temp_folder, folder + " (" + std::strerror(error) + ")");
}

// A run file: unnamed, in the temporary folder ($TMPDIR, else /tmp), gone when closed.
file_ptr open_run_file(const std::string& folder) {
    int fd = -1;
    try {
        fd = tk_open_unnamed_temp(folder);
    } catch (const std::system_error& e) {
        temp_failure(e.code().value(), folder);
    }
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        int error = errno;
        ::close(fd);
        temp_failure(error, folder);
    }
    return file_ptr(f);
}

uint64_t key_hash(std::string_view key) {
    uint64_t h = std::hash<std::string_view>{}(key);
    return h ? h : 1;  // 0 marks an empty slot
}

// Open-addressing set of 64-bit key hashes: one array, no allocation per key.
class hash_set {
public:
    bool contains(uint64_t h) const {
        if (slots_.empty()) return false;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == h) return true;
            if (slots_[i] == 0) return false;
        }
    }
    void insert(uint64_t h) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == h) return;
            if (slots_[i] == 0) {
                slots_[i] = h;
                ++count_;
                return;
            }
        }
    }
    void clear() {
        std::vector<uint64_t>().swap(slots_);
        count_ = 0;
        mask_ = 0;
    }

private:
    void grow() {
        std::vector<uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (uint64_t h : old) {
            if (h) insert(h);
        }
    }
    std::vector<uint64_t> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

index_result result_of(built_index b) { return {b.root_page, std::move(b.pages), b.entries, b.distinct_keys}; }

// Run files belong to one index on one thread: their streams are read and written without the
// C library's per-call locking.
bool read_run_record(std::FILE* f, std::string& key, uint32_t& row_pointer) {
    uint16_t len;
    if (fread_unlocked(&len, 2, 1, f) != 1) return false;
    key.resize(len);
    if (fread_unlocked(key.data(), 1, len, f) != len || fread_unlocked(&row_pointer, 4, 1, f) != 1) {
        throw jet_error(jet_error_code::io_error);
    }
    return true;
}

}  // namespace

struct table_indexes::real_state {
    real_index_def def;
    index_def as_index;  // columns for make_index_key
    bool unique = false;
    // Unique indexes: while every key came in increasing order (auto-numbers, sorted input)
    // the last key alone decides; after that a set of the stored keys' hashes.
    bool increasing = true;
    std::string last_key;
    hash_set hashes;
    // Write-through: while the entries come in (key, row pointer) order, strictly increasing
    // keys for a unique index, they go straight into the tree `direct` (made at the first
    // entry); last_key and last_pointer are those of the last one.
    bool writing_through = false;
    std::unique_ptr<index_builder> direct;
    uint32_t last_pointer = 0;
    // An entry in memory: its first 8 key bytes as a big-endian number (most comparisons end
    // there), where the key lies in the arena (block, offset, length), its row pointer.
    struct ref {
        uint64_t head;
        uint32_t offset;
        uint16_t block, length;
        uint32_t row_pointer;
    };
    // In-memory entries: keys back to back in arena blocks, refs in blocks of their own, both
    // filled in arrival order and sorted by (key, row pointer) into a run when spilled. Blocks
    // grow from small to a cap and are never moved, so adding an entry copies nothing else.
    std::vector<std::string> arena;
    std::vector<std::vector<ref>> refs;
    std::size_t key_bytes = 0;
    std::size_t ref_count = 0;
    // Blocks given up by a spill or a finished index, for the next entries of any index on
    // this thread: memory already in use, where fresh memory is faulted in page by page again.
    // Blocks enter only as entries leave memory, so the pool and the entries together stay
    // within what the entries took at most. Emptied when no index is being written.
    struct block_pool {
        std::vector<std::string> arena;
        std::vector<std::vector<ref>> refs;
    };
    static block_pool& pool() {
        thread_local block_pool p;
        return p;
    }
    // A pooled block of at least `capacity`, or a new one of that capacity.
    template <class Block>
    static Block take_block(std::vector<Block>& pooled, std::size_t capacity) {
        for (std::size_t i = pooled.size(); i-- > 0;) {
            if (pooled[i].capacity() < capacity) continue;
            Block block = std::move(pooled[i]);
            pooled.erase(pooled.begin() + std::ptrdiff_t(i));
            return block;
        }
        Block block;
        block.reserve(capacity);
        return block;
    }
    // A sorted run in a temporary file, with every 256th key and its file offset kept in
    // memory so that one key is looked up by reading a single stretch of the file. The file is
    // written and merged through a buffer of its own, larger than the C library's 4 KB, so a
    // run costs few system calls; the buffer outlives the stream that uses it.
    struct run_file {
        static constexpr std::size_t buffer_size = 64u << 10;
        std::unique_ptr<char[]> buffer;
        file_ptr file;
        std::vector<std::pair<std::string, long>> marks;
        std::FILE* get() const { return file.get(); }
    };
    std::vector<run_file> runs;

    bool run_holds(const run_file& run, const std::string& key) const {
        auto it = std::upper_bound(run.marks.begin(), run.marks.end(), key,
                                   [](const std::string& k, const auto& m) { return k < m.first; });
        if (it == run.marks.begin()) return false;
        --it;
        if (std::fseek(run.get(), it->second, SEEK_SET) != 0) throw jet_error(jet_error_code::io_error);
        std::string k;
        uint32_t rp;
        bool found = false;
        for (int n = 0; n < 256 && read_run_record(run.get(), k, rp); ++n) {
            int c = k.compare(key);
            if (c >= 0) {
                found = c == 0;
                break;
            }
        }
        std::fseek(run.get(), 0, SEEK_END);
        return found;
    }

    bool empty() const { return ref_count == 0 && runs.empty() && !direct; }

    std::string_view key_of(const ref& r) const { return {arena[r.block].data() + r.offset, r.length}; }

    template <class F>
    void for_each_ref(F&& f) const {
        for (const auto& block : refs) {
            for (const ref& r : block) f(r);
        }
    }

    void push(std::string_view key, uint32_t row_pointer) {
        if (arena.size() == std::numeric_limits<uint16_t>::max()) spill();  // a very large budget
        constexpr std::size_t arena_first = 1u << 12, arena_cap = 1u << 20, refs_cap = 1u << 16;
        if (arena.empty() || arena.back().capacity() - arena.back().size() < key.size()) {
            std::size_t size = arena.empty() ? arena_first : std::min(arena_cap, arena.back().capacity() * 2);
            arena.push_back(take_block(pool().arena, std::max(size, key.size())));
        }
        if (refs.empty() || refs.back().size() == refs.back().capacity()) {
            std::size_t size = refs.empty() ? 256 : std::min(refs_cap, refs.back().capacity() * 2);
            refs.push_back(take_block(pool().refs, size));
        }
        std::string& block = arena.back();
        refs.back().push_back(
            {head_of(key), uint32_t(block.size()), uint16_t(arena.size() - 1), uint16_t(key.size()), row_pointer});
        block += key;
        key_bytes += key.size();
        ++ref_count;
    }

    // Leaves the increasing mode: hashes every stored key (none may be in a tree being written
    // through).
    void hash_all() {
        increasing = false;
        for_each_ref([&](const ref& r) { hashes.insert(key_hash(key_of(r))); });
        std::string k;
        uint32_t rp;
        for (auto& run : runs) {
            std::rewind(run.get());
            while (read_run_record(run.get(), k, rp)) hashes.insert(key_hash(k));
            std::fseek(run.get(), 0, SEEK_END);
        }
    }

    std::size_t buffered() const { return key_bytes + ref_count * sizeof(ref); }

    // (key, row pointer) order of two entries whose heads were taken at byte `from` of keys
    // that share their first `from` bytes.
    bool before(const ref& a, const ref& b, std::size_t from = 0) const {
        if (a.head != b.head) return a.head < b.head;
        int c = key_of(a).substr(from).compare(key_of(b).substr(from));
        return c != 0 ? c < 0 : a.row_pointer < b.row_pointer;
    }

    // Puts the in-memory entries in (key, row pointer) order. Entries often arrive in order
    // already (auto-numbers, sorted sources); otherwise they are gathered into one block.
    void sort_refs() {
        const ref* last = nullptr;
        bool sorted = true;
        for_each_ref([&](const ref& r) {
            if (sorted && last && before(r, *last)) sorted = false;
            last = &r;
        });
        if (sorted) return;
        std::vector<ref> all;
        all.reserve(ref_count);
        for (auto& block : refs) {
            all.insert(all.end(), block.begin(), block.end());
            std::vector<ref>().swap(block);
        }
        // Keys often share their beginning: codes such as "SKU-" followed by a number, whose
        // every character takes two key bytes in Access 2010's sort order. When the heads of
        // the first 8 bytes are all equal, every comparison would go to the keys in the arena;
        // then, for the sort, heads are taken from the first byte where keys differ.
        const std::size_t shared = shared_prefix(all, [this](const ref& r) { return key_of(r); });
        if (shared != 0)
            for (ref& r : all) r.head = head_of(key_of(r), shared);
        std::sort(all.begin(), all.end(), [this, shared](const ref& a, const ref& b) { return before(a, b, shared); });
        // Heads of the first 8 bytes again, as lookups of stored keys expect them.
        if (shared != 0)
            for (ref& r : all) r.head = head_of(key_of(r));
        refs.clear();
        refs.push_back(std::move(all));
    }

    // The entries leave memory; their blocks go to the pool.
    void clear_memory() {
        block_pool& spare = pool();
        for (auto& block : refs) {
            block.clear();
            spare.refs.push_back(std::move(block));
        }
        for (auto& block : arena) {
            block.clear();
            spare.arena.push_back(std::move(block));
        }
        refs.clear();
        arena.clear();
        key_bytes = 0;
        ref_count = 0;
    }

    void spill() {
        if (ref_count == 0) return;
        sort_refs();
        run_file run;
        run.buffer = std::make_unique<char[]>(run_file::buffer_size);
        const std::string folder = tk_temp_folder();
        run.file = open_run_file(folder);
        std::FILE* f = run.get();
        std::setvbuf(f, run.buffer.get(), _IOFBF, run_file::buffer_size);
        std::size_t n = 0;
        long offset = 0;  // counted here: ftell would ask the system each time
        for_each_ref([&](const ref& r) {
            if (n++ % 256 == 0) run.marks.emplace_back(std::string(key_of(r)), offset);
            uint16_t len = r.length;
            uint32_t pointer = r.row_pointer;
            if (fwrite_unlocked(&len, 2, 1, f) != 1 ||
                fwrite_unlocked(arena[r.block].data() + r.offset, 1, r.length, f) != r.length ||
                fwrite_unlocked(&pointer, 4, 1, f) != 1) {
                temp_failure(errno, folder);
            }
            offset += long(sizeof len + r.length + sizeof pointer);
        });
        if (std::fflush(f) != 0) temp_failure(errno, folder);
        runs.push_back(std::move(run));
        clear_memory();
    }
};

namespace {

// The entry buffers of every index being written on this thread, so that their memory stays
// bounded together whatever the number of tables.
struct buffer_registry {
    std::vector<table_indexes::real_state*> live;
    std::size_t total = 0;
    std::size_t budget = default_memory_budget;

    void reserve_room(std::size_t more) {
        total += more;
        if (total <= budget) return;
        std::size_t sum = 0;
        for (auto* r : live) sum += r->buffered();
        total = sum;
        while (total > budget / 2) {
            auto* largest = *std::max_element(live.begin(), live.end(),
                                              [](auto* a, auto* b) { return a->buffered() < b->buffered(); });
            std::size_t freed = largest->buffered();
            if (freed == 0) break;
            largest->spill();
            total -= freed;
        }
    }
};

buffer_registry& registry() {
    thread_local buffer_registry r;
    return r;
}

}  // namespace

void set_index_memory_budget(std::size_t bytes) { registry().budget = bytes ? bytes : default_memory_budget; }

uint8_t real_index_flags(const index_def& def, bool system_table) {
    uint8_t flags = index_flag_always;
    if (def.primary || def.unique) flags |= index_flag_unique;
    if ((def.primary && !system_table) || def.required) flags |= index_flag_required;
    // System tables keep an ignore-nulls primary key as it is (MSysComplexColumns' IdxID).
    if (def.ignore_nulls && (!def.primary || system_table)) flags |= index_flag_ignore_nulls;
    return flags;
}

index_plan plan_indexes(const table_def& table, bool system_table) {
    if (table.indexes.size() > max_indexes) throw jet_error(jet_error_code::too_many_fields);
    index_plan plan;
    bool primary_seen = false;
    for (const index_def& def : table.indexes) {
        if (def.columns.empty() || def.columns.size() > max_index_columns) {
            throw jet_error(jet_error_code::index_column_missing, def.name);
        }
        for (const index_column& ic : def.columns) {
            if (ic.column >= table.columns.size()) throw jet_error(jet_error_code::index_column_missing, def.name);
            if (!is_indexable(table.columns[ic.column].type))
                throw jet_error(jet_error_code::invalid_field_type, def.name);
        }
        if (def.primary) {
            if (primary_seen) throw jet_error(jet_error_code::index_column_missing, def.name);
            primary_seen = true;
        }
        real_index_def real;
        real.flags = real_index_flags(def, system_table);
        real.columns = def.columns;
        uint32_t number = uint32_t(plan.real.size());
        for (uint32_t i = 0; i < plan.real.size(); ++i) {
            const real_index_def& r = plan.real[i];
            bool same = r.flags == real.flags && r.columns.size() == real.columns.size();
            for (std::size_t c = 0; same && c < r.columns.size(); ++c) {
                same = r.columns[c].column == real.columns[c].column &&
                       r.columns[c].ascending == real.columns[c].ascending;
            }
            if (same) {
                number = i;
                break;
            }
        }
        if (number == plan.real.size()) plan.real.push_back(std::move(real));
        plan.logical_to_real.push_back(number);
    }
    return plan;
}

table_indexes::table_indexes(const table_def& table, uint32_t tdef_page, bool system_table)
    : table_(table), tdef_page_(tdef_page), system_table_(system_table), plan_(plan_indexes(table, system_table)) {
    for (const real_index_def& def : plan_.real) start_real(def);
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
        if (table_.columns[c].auto_number && table_.columns[c].type == column_type::long_integer) auto_column_ = int(c);
    }
}

void table_indexes::start_real(const real_index_def& def) {
    auto r = std::make_unique<real_state>();
    r->def = def;
    r->as_index.columns = def.columns;
    r->unique = (def.flags & index_flag_unique) != 0;
    r->writing_through = bool(allocate_);
    registry().live.push_back(r.get());
    real_.push_back(std::move(r));
    keys_.resize(real_.size());
    skip_.resize(real_.size());
}

uint32_t table_indexes::add_index(const index_def& def, const stored_rows& rows) {
    table_def grown = table_;
    grown.indexes.push_back(def);
    index_plan plan = plan_indexes(grown, system_table_);
    const std::size_t first_new = real_.size();
    for (std::size_t i = first_new; i < plan.real.size(); ++i) {
        if (plan.real[i].flags & index_flag_unique) throw jet_error(jet_error_code::invalid_operation, def.name);
    }
    table_ = std::move(grown);
    plan_ = std::move(plan);
    for (std::size_t i = first_new; i < plan_.real.size(); ++i) start_real(plan_.real[i]);
    if (first_new < real_.size()) {
        std::string key;
        rows([&](std::span<const value_ref> row, uint32_t page, uint8_t row_number) {
            if (row.size() != table_.columns.size()) throw jet_error(jet_error_code::data_type_mismatch);
            for (std::size_t i = first_new; i < real_.size(); ++i) {
                real_state& r = *real_[i];
                bool all_null = true;
                for (const index_column& ic : r.def.columns)
                    all_null &= row[ic.column].is_null() && table_.columns[ic.column].type != column_type::boolean;
                if (all_null && (r.def.flags & index_flag_ignore_nulls)) continue;
                make_index_key(key, table_, r.as_index, row);
                if (key.size() > max_index_key_bytes) throw jet_error(jet_error_code::record_too_large);
                add_entry(r, key, make_row_pointer(page, row_number));
            }
        });
    }
    return uint32_t(table_.indexes.size() - 1);
}

table_indexes::~table_indexes() {
    auto& live = registry().live;
    for (auto& r : real_) {
        live.erase(std::remove(live.begin(), live.end(), r.get()), live.end());
        registry().total -= std::min(registry().total, r->buffered());
    }
    if (live.empty()) real_state::pool() = {};
}

void table_indexes::write_through(index_page_allocator allocate, index_page_writer write, index_page_reader read) {
    allocate_ = std::move(allocate);
    write_ = std::move(write);
    read_ = std::move(read);
    for (auto& r : real_) r->writing_through = r->empty();
}

void table_indexes::make_keys(std::span<const value_ref> row, int64_t next_auto_number) {
    if (row.size() != table_.columns.size()) throw jet_error(jet_error_code::data_type_mismatch);
    if (auto_column_ >= 0 && row[std::size_t(auto_column_)].is_null()) {
        with_auto_.assign(row.begin(), row.end());
        with_auto_[std::size_t(auto_column_)] = value_ref::of_int(next_auto_number);
        row = with_auto_;
    }
    for (std::size_t i = 0; i < real_.size(); ++i) {
        const real_state& r = *real_[i];
        bool any_null = false, all_null = true;
        for (const index_column& ic : r.def.columns) {
            bool null = row[ic.column].is_null() && table_.columns[ic.column].type != column_type::boolean;
            any_null |= null;
            all_null &= null;
        }
        if (any_null && (r.def.flags & index_flag_required)) throw jet_error(jet_error_code::null_in_primary_key);
        skip_[i] = all_null && (r.def.flags & index_flag_ignore_nulls);
        make_index_key(keys_[i], table_, r.as_index, row);
        if (keys_[i].size() > max_index_key_bytes) throw jet_error(jet_error_code::record_too_large);
    }
}

// Whether `key` is already in the index: the hash decides "no" at once; a matching hash is
// confirmed against the entries themselves (rare: true duplicates and hash collisions).
bool table_indexes::stored(real_state& r, const std::string& key) {
    if (r.increasing) {
        if (r.empty()) return false;
        int c = key.compare(r.last_key);
        if (c > 0) return false;
        if (c == 0) return true;
        stop_increasing(r);
    }
    if (!r.hashes.contains(key_hash(key))) return false;
    const uint64_t head = head_of(key);
    for (const auto& block : r.refs) {
        for (const auto& ref : block) {
            if (ref.head == head && r.key_of(ref) == key) return true;
        }
    }
    for (const auto& run : r.runs) {
        if (r.run_holds(run, key)) return true;
    }
    return false;
}

void table_indexes::check(std::span<const value_ref> row, int64_t next_auto_number) {
    checked_row_ = nullptr;
    const value_ref* original = row.data();
    make_keys(row, next_auto_number);
    if (auto_column_ >= 0 && row[std::size_t(auto_column_)].is_null()) row = with_auto_;
    for (std::size_t i = 0; i < real_.size(); ++i) {
        real_state& r = *real_[i];
        if (!r.unique || skip_[i]) continue;
        bool all_null = true;
        for (const index_column& ic : r.def.columns) {
            all_null &= row[ic.column].is_null() && table_.columns[ic.column].type != column_type::boolean;
        }
        // Rows whose key columns are all null never collide in a unique index.
        if (all_null) continue;
        if (stored(r, keys_[i])) throw jet_error(jet_error_code::duplicate_key);
    }
    checked_row_ = original;
}

void table_indexes::add(std::span<const value_ref> row, uint32_t page, uint8_t row_number, int64_t next_auto_number) {
    if (checked_row_ != row.data()) make_keys(row, next_auto_number);
    checked_row_ = nullptr;
    const uint32_t row_pointer = make_row_pointer(page, row_number);
    for (std::size_t i = 0; i < real_.size(); ++i) {
        if (skip_[i]) continue;
        add_entry(*real_[i], keys_[i], row_pointer);
    }
}

void table_indexes::add_entry(real_state& r, const std::string& key, uint32_t row_pointer) {
    entry_bytes_ += key.size() + 6;
    if (r.writing_through) {
        const int c = r.direct ? key.compare(r.last_key) : 1;
        if (c > 0 || (c == 0 && !r.unique && row_pointer > r.last_pointer)) {
            if (!r.direct) r.direct = std::make_unique<index_builder>(tdef_page_, allocate_, write_);
            r.direct->add(key, row_pointer_page(row_pointer), row_pointer_row(row_pointer));
            r.last_key.assign(key);
            r.last_pointer = row_pointer;
            return;
        }
        leave_write_through(r);
    }
    if (r.unique) {
        if (r.increasing && !r.empty() && key.compare(r.last_key) <= 0) stop_increasing(r);
        if (r.increasing) r.last_key = key;
        else r.hashes.insert(key_hash(key));
    }
    keep_entry(r, key, row_pointer);
}

void table_indexes::keep_entry(real_state& r, std::string_view key, uint32_t row_pointer) {
    registry().reserve_room(key.size() + sizeof(real_state::ref));
    r.push(key, row_pointer);
}

// The tree written so far is read back, leaf by leaf, into the entries kept the usual way;
// its pages are taken again at close.
void table_indexes::leave_write_through(real_state& r) {
    r.writing_through = false;
    if (!r.direct) return;
    index_builder::abandoned given_up = r.direct->abandon();
    r.direct.reset();
    std::array<uint8_t, page_size> bytes;
    for (uint32_t page : given_up.leaf_pages) {
        read_(page, bytes.data());
        for (const index_entry& e : read_index_page(bytes).entries)
            keep_entry(r, e.key, make_row_pointer(e.page, e.row));
    }
    for (const index_entry& e : given_up.unwritten) keep_entry(r, e.key, make_row_pointer(e.page, e.row));
    spare_pages_.insert(spare_pages_.end(), given_up.pages.begin(), given_up.pages.end());
}

void table_indexes::stop_increasing(real_state& r) {
    leave_write_through(r);
    r.hash_all();
}

uint32_t table_indexes::pages_needed() const {
    // Leaves are filled to about three quarters of a page's entry room; each level above
    // needs at most a tenth of the one below it.
    const uint64_t leaves = entry_bytes_ * 4 / 3 / index_entry_space + 1;
    return uint32_t(leaves + leaves / 8 + 2 * real_.size() + 2);
}

std::vector<index_result> table_indexes::finish(const index_page_allocator& allocate, const index_page_writer& write) {
    std::vector<index_result> results;
    // Pages of trees given up are taken before new ones; any left over are blanked.
    std::sort(spare_pages_.begin(), spare_pages_.end(), std::greater<>());
    const index_page_allocator take = [&] {
        if (spare_pages_.empty()) return allocate();
        const uint32_t page = spare_pages_.back();
        spare_pages_.pop_back();
        return page;
    };
    for (auto& rp : real_) {
        real_state& r = *rp;
        registry().total -= std::min(registry().total, r.buffered());
        r.hashes.clear();
        if (r.direct) {
            results.push_back(result_of(r.direct->finish()));
            r.direct.reset();
            continue;
        }
        r.sort_refs();
        index_builder builder(tdef_page_, take, write);

        // The sorted runs and the sorted entries still in memory (source runs.size()) are
        // merged by (key, row pointer) into the builder.
        struct head {
            index_entry entry;
            std::size_t source;
        };
        auto later = [](const head& a, const head& b) { return b.entry < a.entry; };
        std::priority_queue<head, std::vector<head>, decltype(later)> heap(later);
        const std::size_t memory = r.runs.size();
        std::size_t block = 0, at = 0;
        auto pull = [&](std::size_t source, head h) {
            h.source = source;
            uint32_t pointer;
            if (source == memory) {
                while (block < r.refs.size() && at == r.refs[block].size()) {
                    ++block;
                    at = 0;
                }
                if (block == r.refs.size()) return;
                const real_state::ref& e = r.refs[block][at++];
                h.entry.key.assign(r.key_of(e));
                pointer = e.row_pointer;
            } else if (!read_run_record(r.runs[source].get(), h.entry.key, pointer)) {
                return;
            }
            h.entry.page = row_pointer_page(pointer);
            h.entry.row = row_pointer_row(pointer);
            heap.push(std::move(h));
        };
        for (std::size_t i = 0; i < r.runs.size(); ++i) {
            std::rewind(r.runs[i].get());
            pull(i, head{});
        }
        pull(memory, head{});
        while (!heap.empty()) {
            head h = std::move(const_cast<head&>(heap.top()));
            heap.pop();
            builder.add(h.entry);
            pull(h.source, std::move(h));
        }
        r.clear_memory();
        r.runs.clear();
        results.push_back(result_of(builder.finish()));
    }
    const std::array<uint8_t, page_size> blank{};
    for (uint32_t page : spare_pages_) write(page, blank.data());
    spare_pages_.clear();
    return results;
}

}  // namespace jet

// Building indexes from appended rows: every walk yields every row once in key order, every
// row is found by its key, duplicates and nulls are refused as Jet refuses them, and the
// limits (32 indexes, 10 columns, many pages) hold. Every test runs twice: with entries kept
// and sorted at close, and with entries in index order written through as they come.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <map>
#include <memory>
#include <random>

#include "jet/index_builder.hpp"
#include "jet/index_key.hpp"
#include "jet/index_reader.hpp"
#include "jet/index_table.hpp"
#include "jet/jet_errors.hpp"
#include "jet_test_defs.hpp"
#include "support/test_env.hpp"

namespace {

using jet::column_type;
using jet::value_ref;

// Pages kept in memory, numbered from 100 like pages after a table definition.
struct memory_pages {
    std::map<uint32_t, std::vector<uint8_t>> pages;
    uint32_t next = 100;
    jet::index_page_allocator allocator() {
        return [this] { return next++; };
    }
    jet::index_page_writer writer() {
        return [this](uint32_t n, const uint8_t* b) { pages[n].assign(b, b + 4096); };
    }
    jet::index_page_reader reader() const {
        return [this](uint32_t n, uint8_t* out) { std::memcpy(out, pages.at(n).data(), 4096); };
    }
};

using jet_test::col;
using jet_test::idx;

struct stored_row {
    std::vector<std::string> texts;
    std::vector<value_ref> values;
    uint32_t page;
    uint8_t row;
};

// Whether the table_sim of the running test writes entries through (the test's parameter).
bool writing_through = false;

class IndexBuild : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { writing_through = GetParam(); }
};

// Appends rows the way a table does: check, then (as if stored) add with the next position.
class table_sim {
public:
    explicit table_sim(jet::table_def def) : def_(std::move(def)), indexes_(def_, 42) {
        if (!writing_through) return;
        through_ = std::make_unique<memory_pages>();
        indexes_.write_through(through_->allocator(), through_->writer(), through_->reader());
    }
    bool append(const std::vector<value_ref>& row) {
        indexes_.check(row);
        indexes_.add(row, page_, slot_);
        positions_.push_back({row, page_, slot_});
        if (++slot_ == 200) {
            slot_ = 0;
            ++page_;
        }
        return true;
    }
    // Writing through, the trees are finished in the pages written so far, then moved to `mem`.
    std::vector<jet::index_result> finish(memory_pages& mem) {
        if (!through_) return indexes_.finish(mem.allocator(), mem.writer());
        auto results = indexes_.finish(through_->allocator(), through_->writer());
        mem.pages = std::move(through_->pages);
        mem.next = through_->next;
        return results;
    }
    std::size_t pages_written_through() const { return through_ ? through_->pages.size() : 0; }
    const jet::table_def& def() const { return def_; }
    jet::table_indexes& indexes() { return indexes_; }
    struct position {
        std::vector<value_ref> row;
        uint32_t page;
        uint8_t slot;
    };
    const std::vector<position>& positions() const { return positions_; }

private:
    jet::table_def def_;
    jet::table_indexes indexes_;
    std::unique_ptr<memory_pages> through_;
    std::vector<position> positions_;
    uint32_t page_ = 1000;
    uint8_t slot_ = 0;
};

// Every index: the walk yields each row once, in (key, row pointer) order, and every row is
// found by its key; returns the number of pages of the largest tree.
std::size_t verify(table_sim& t, const memory_pages& mem, const std::vector<jet::index_result>& results) {
    const auto& plan = t.indexes().plan();
    std::size_t max_pages = 0;
    for (std::size_t i = 0; i < plan.real.size(); ++i) {
        jet::index_def def;
        def.columns = plan.real[i].columns;
        std::vector<jet::index_entry> expected;
        std::string key;
        for (const auto& p : t.positions()) {
            jet::make_index_key(key, t.def(), def, p.row);
            expected.push_back({key, p.page, p.slot, 0});
        }
        std::sort(expected.begin(), expected.end());
        jet::index_reader reader(mem.reader(), results[i].root_page);
        std::size_t n = 0;
        bool ok = true;
        reader.walk([&](const jet::index_entry& e) {
            ok = ok && n < expected.size() && e.key == expected[n].key && e.page == expected[n].page &&
                 e.row == expected[n].row;
            ++n;
            return ok;
        });
        EXPECT_TRUE(ok) << "index " << i << " differs at entry " << n;
        EXPECT_EQ(n, expected.size());
        EXPECT_EQ(results[i].entries, expected.size());
        for (std::size_t k = 0; k < expected.size(); k += 1 + expected.size() / 500) {
            auto found = reader.find(expected[k].key);
            EXPECT_NE(std::find(found.begin(), found.end(), (expected[k].page << 8) | expected[k].row), found.end());
        }
        auto pages = reader.pages();
        std::sort(pages.begin(), pages.end());
        auto listed = results[i].pages;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(pages, listed);
        max_pages = std::max(max_pages, pages.size());
    }
    // Every page written belongs to a tree or was blanked (a tree given up leaves nothing).
    std::vector<uint32_t> in_trees;
    for (const auto& r : results) in_trees.insert(in_trees.end(), r.pages.begin(), r.pages.end());
    std::sort(in_trees.begin(), in_trees.end());
    EXPECT_EQ(std::adjacent_find(in_trees.begin(), in_trees.end()), in_trees.end()) << "a page in two trees";
    for (const auto& [number, bytes] : mem.pages) {
        if (std::binary_search(in_trees.begin(), in_trees.end(), number)) continue;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
            << "page " << number << " is in no tree";
    }
    return max_pages;
}

TEST_P(IndexBuild, ManyRowsMakeMultiLevelTreesInKeyOrder) {
    jet::table_def def;
    def.name = "t";
    def.columns = {col("id", column_type::long_integer), col("name", column_type::text, 100),
                   col("amount", column_type::double_float)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("name", {1}, false, true), idx("amount", {2})};
    def.indexes[2].columns[0].ascending = false;
    table_sim t(def);
    std::mt19937 rng(7);
    std::vector<std::string> names;
    for (int i = 0; i < 60000; ++i) names.push_back("Name " + std::to_string(rng()) + "-" + std::to_string(i));
    for (int i = 0; i < 60000; ++i) {
        t.append(
            {value_ref::of_int(i + 1), value_ref::of_text(names[i]), value_ref::of_double(double(rng() % 1000) - 500)});
    }
    memory_pages mem;
    auto results = t.finish(mem);
    EXPECT_GT(verify(t, mem, results), 100u);
    EXPECT_EQ(results[0].distinct_keys, 60000u);
    EXPECT_LE(results[2].distinct_keys, 1000u);
}

TEST_P(IndexBuild, EmptyTableHasAnEmptyLeafRoot) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer)};
    def.indexes = {idx("PrimaryKey", {0}, true)};
    table_sim t(def);
    memory_pages mem;
    auto results = t.finish(mem);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].pages.size(), 1u);
    jet::index_page p = jet::read_index_page(mem.pages.at(results[0].root_page));
    EXPECT_TRUE(p.leaf);
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(mem.pages.at(results[0].root_page)[2] | (mem.pages.at(results[0].root_page)[3] << 8), 3616);
}

TEST_P(IndexBuild, DuplicatesAndNullsAreRefusedAsJetRefusesThem) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("code", column_type::text, 20),
                   col("a", column_type::integer), col("b", column_type::integer)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("code", {1}, false, true), idx("ab", {2, 3}, false, true)};
    table_sim t(def);
    t.append({value_ref::of_int(1), value_ref::of_text("abc"), value_ref::of_int(1), value_ref::of_int(1)});

    struct refused {
        std::vector<value_ref> row;
        jet::jet_error_code code;
    };
    const refused cases[] = {
        {{value_ref::of_int(1), value_ref::of_text("x"), value_ref::null(), value_ref::null()},
         jet::jet_error_code::duplicate_key},
        {{value_ref::null(), value_ref::of_text("y"), value_ref::null(), value_ref::null()},
         jet::jet_error_code::null_in_primary_key},
        // Texts differing only in case or trailing blanks are the same key.
        {{value_ref::of_int(2), value_ref::of_text("ABC"), value_ref::null(), value_ref::null()},
         jet::jet_error_code::duplicate_key},
        {{value_ref::of_int(2), value_ref::of_text("abc  "), value_ref::null(), value_ref::null()},
         jet::jet_error_code::duplicate_key},
        {{value_ref::of_int(2), value_ref::of_text("z"), value_ref::of_int(1), value_ref::of_int(1)},
         jet::jet_error_code::duplicate_key},
    };
    for (const auto& c : cases) {
        try {
            t.append(c.row);
            ADD_FAILURE() << "accepted";
        } catch (const jet::jet_error& e) {
            EXPECT_EQ(e.code(), c.code);
            if (c.code == jet::jet_error_code::duplicate_key) {
                EXPECT_EQ(e.number(), 3022);
                EXPECT_STREQ(e.what(),
                             "The changes you requested to the table were not successful because they would "
                             "create duplicate values in the index, primary key, or relationship.  Change the "
                             "data in the field or fields that contain duplicate data, remove the index, or "
                             "redefine the index to permit duplicate entries and try again.");
            }
        }
    }
    // Accepted: a partial duplicate of a two-column key, accents that differ, several rows with
    // all key columns null in a unique index.
    t.append({value_ref::of_int(2),
              value_ref::of_text("\xc3\xa1"
                                 "bc"),
              value_ref::of_int(1), value_ref::of_int(2)});
    t.append({value_ref::of_int(3), value_ref::null(), value_ref::null(), value_ref::null()});
    t.append({value_ref::of_int(4), value_ref::null(), value_ref::null(), value_ref::null()});
    t.append({value_ref::of_int(5), value_ref::of_text("q"), value_ref::of_int(1), value_ref::null()});
    memory_pages mem;
    auto results = t.finish(mem);
    verify(t, mem, results);
    EXPECT_EQ(results[0].entries, 5u);  // refused rows left nothing behind
}

TEST_P(IndexBuild, ThirtyTwoIndexesAndATenColumnIndex) {
    jet::table_def def;
    for (int i = 0; i < 12; ++i)
        def.columns.push_back(col(("c" + std::to_string(i)).c_str(), column_type::long_integer));
    std::vector<uint16_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    def.indexes.push_back(idx("ten", ten, false, true));
    for (int i = 1; i < 32; ++i) {
        jet::index_def d = idx(("i" + std::to_string(i)).c_str(), {uint16_t(i % 12), uint16_t((i / 12 + i + 1) % 12)});
        d.columns[1].ascending = (i % 2) != 0;
        def.indexes.push_back(d);
    }
    table_sim t(def);
    EXPECT_EQ(t.indexes().plan().real.size(), 32u);
    std::mt19937 rng(3);
    for (int r = 0; r < 3000; ++r) {
        std::vector<value_ref> row;
        for (int c = 0; c < 12; ++c) row.push_back(value_ref::of_int(int32_t(rng() % 7) - 3 + (c == 0 ? r * 7 : 0)));
        t.append(row);
    }
    memory_pages mem;
    verify(t, mem, t.finish(mem));

    jet::table_def too_many = def;
    too_many.indexes.push_back(idx("extra", {11}));
    EXPECT_THROW(jet::plan_indexes(too_many), jet::jet_error);
    jet::table_def eleven = def;
    eleven.indexes.resize(1);
    eleven.indexes[0].columns.push_back({10, true});
    EXPECT_THROW(jet::plan_indexes(eleven), jet::jet_error);
}

TEST_P(IndexBuild, EqualIndexesShareOneTree) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("x", column_type::text, 10)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("id", {0}), idx("x1", {1}), idx("x2", {1})};
    auto plan = jet::plan_indexes(def);
    EXPECT_EQ(plan.real.size(), 3u);
    EXPECT_EQ(plan.logical_to_real, (std::vector<uint32_t>{0, 1, 2, 2}));
    EXPECT_EQ(plan.real[0].flags, 0x89);
    EXPECT_EQ(plan.real[1].flags, 0x80);
}

}  // namespace

namespace {

TEST_P(IndexBuild, NullAutoNumberCountsAsTheNumberTheTableStores) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("x", column_type::text, 10)};
    def.columns[0].auto_number = true;
    def.indexes = {idx("PrimaryKey", {0}, true)};
    jet::table_indexes ix(def, 42);
    std::vector<value_ref> row = {value_ref::null(), value_ref::of_text("a")};
    ix.check(row, 1);
    ix.add(row, 500, 0, 1);
    EXPECT_THROW(ix.check(row, 1), jet::jet_error);  // 1 is taken
    ix.check(row, 2);
    ix.add(row, 500, 1, 2);
    memory_pages mem;
    auto results = ix.finish(mem.allocator(), mem.writer());
    jet::index_reader reader(mem.reader(), results[0].root_page);
    std::string key;
    jet::append_column_key(key, def.columns[0], value_ref::of_int(2), true);
    EXPECT_EQ(reader.find(key), (std::vector<uint32_t>{(500u << 8) | 1}));
}

}  // namespace

namespace {

// Keys coming in increasing order are checked against the last key alone; the first key out
// of order switches to the hashes of every stored key, which must then catch old duplicates.
TEST_P(IndexBuild, DuplicatesAreFoundBeforeAndAfterKeysLeaveIncreasingOrder) {
    jet::table_def def;
    def.columns = {col("n", column_type::long_integer)};
    def.indexes = {idx("n", {0}, false, true)};
    table_sim t(def);
    for (int i = 0; i < 3000; ++i) t.append({value_ref::of_int(i * 2)});
    EXPECT_THROW(t.append({value_ref::of_int(5998)}), jet::jet_error);  // equal to the last
    EXPECT_THROW(t.append({value_ref::of_int(10)}), jet::jet_error);    // an old one
    t.append({value_ref::of_int(11)});                                  // out of order, new
    EXPECT_THROW(t.append({value_ref::of_int(11)}), jet::jet_error);
    EXPECT_THROW(t.append({value_ref::of_int(0)}), jet::jet_error);
    t.append({value_ref::of_int(9000)});
    memory_pages mem;
    verify(t, mem, t.finish(mem));
}

// Keys in order, equal ones included in an index that allows them, stay written through to
// the end; an index whose order breaks late is read back and rebuilt, its pages reused.
TEST_P(IndexBuild, EntriesInIndexOrderAreWrittenAsTheyCome) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("grp", column_type::long_integer),
                   col("late", column_type::long_integer)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("grp", {1}), idx("late", {2})};
    table_sim t(def);
    for (int i = 0; i < 20000; ++i)
        t.append({value_ref::of_int(i), value_ref::of_int(i / 7), value_ref::of_int(i < 15000 ? i : i - 15000)});
    if (GetParam()) {
        EXPECT_GT(t.pages_written_through(), 60u);
    }
    memory_pages mem;
    verify(t, mem, t.finish(mem));
}

// Keys whose first bytes are all equal (codes with a common beginning take two key bytes per
// character in Access 2010's sort order) still come out in key order: where they differ right
// after that beginning, only further on, or not at all (then in row order).
TEST_P(IndexBuild, KeysSharingTheirBeginningComeOutInKeyOrder) {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("code", column_type::text, 60),
                   col("same", column_type::text, 10)};
    for (auto& c : def.columns) c.sort_order = jet::text_sort_order::general;
    def.indexes = {idx("PrimaryKey", {0}, true), idx("code", {1}), idx("same", {2})};
    table_sim t(def);
    std::mt19937 rng(11);
    std::vector<std::string> codes;
    for (int i = 0; i < 6000; ++i) {
        std::string code = "SKU-" + std::to_string(rng() % 2000);
        if (i % 3 != 0) code += "-with-the-same-long-tail-" + std::to_string(rng() % 4);
        codes.push_back(code);
    }
    for (int i = 0; i < 6000; ++i)
        t.append({value_ref::of_int(i), value_ref::of_text(codes[i]), value_ref::of_text("same")});
    memory_pages mem;
    verify(t, mem, t.finish(mem));
}

}  // namespace

namespace {

// With a small memory budget the entries go through many run files: the merged trees are
// still exact and duplicates are still found among entries already written to runs.
TEST_P(IndexBuild, SpilledRunsMergeIntoExactTreesAndStillCatchDuplicates) {
    jet::set_index_memory_budget(64 * 1024);
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("name", column_type::text, 60)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("name", {1}, false, true)};
    table_sim t(def);
    std::mt19937 rng(5);
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back(std::to_string(rng()) + "/" + std::to_string(i));
    for (int i = 0; i < 20000; ++i) t.append({value_ref::of_int(20000 - i), value_ref::of_text(names[i])});
    EXPECT_THROW(t.append({value_ref::of_int(30000), value_ref::of_text(names[17])}), jet::jet_error);
    EXPECT_THROW(t.append({value_ref::of_int(123), value_ref::of_text("new")}), jet::jet_error);
    memory_pages mem;
    auto results = t.finish(mem);
    jet::set_index_memory_budget(0);
    verify(t, mem, results);
    EXPECT_EQ(results[1].entries, 20000u);
}

}  // namespace

namespace {

// Sets TMPDIR for one test and puts the earlier value back.
class tmpdir_scope {
public:
    explicit tmpdir_scope(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~tmpdir_scope() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

struct budget_scope {
    explicit budget_scope(std::size_t bytes) { jet::set_index_memory_budget(bytes); }
    ~budget_scope() { jet::set_index_memory_budget(0); }
};

// Appends rows until the entries are spilled into run files; what that raised, if anything.
std::optional<jet::jet_error> spill_some_runs() {
    jet::table_def def;
    def.columns = {col("id", column_type::long_integer), col("name", column_type::text, 60)};
    def.indexes = {idx("PrimaryKey", {0}, true), idx("name", {1})};
    table_sim t(def);
    std::vector<std::string> names;  // the rows refer to their texts
    for (int i = 0; i < 20000; ++i) names.push_back(std::to_string(7919 * i % 20011) + " a longer name");
    try {
        for (int i = 0; i < 20000; ++i) t.append({value_ref::of_int(i), value_ref::of_text(names[i])});
        memory_pages mem;
        verify(t, mem, t.finish(mem));
    } catch (const jet::jet_error& e) {
        return e;
    }
    return std::nullopt;
}

// The builder takes entries only in increasing (key, row pointer) order, also once leaf pages
// are written; an entry out of order is refused, not written into a wrong tree.
TEST(IndexBuilder, RefusesAnEntryOutOfOrderAlsoAcrossItsPages) {
    memory_pages pages;
    jet::index_builder builder(42, pages.allocator(), pages.writer());
    const std::string key(40, 'k');
    // One key on many rows: equal keys in row order fill several leaf pages.
    uint32_t page = 1;
    for (; page <= 5000; ++page) builder.add(key, page, 0);
    ASSERT_GE(pages.pages.size(), 2u) << "the entries were to span leaf pages";
    const auto refused = [&](std::string_view k, uint32_t p, uint8_t row) {
        try {
            builder.add(k, p, row);
        } catch (const jet::jet_error& e) {
            return e.code() == jet::jet_error_code::unrecognized_format;
        }
        return false;
    };
    EXPECT_TRUE(refused(key, page - 1, 0)) << "same key, same row pointer";
    EXPECT_TRUE(refused(key, 7, 3)) << "same key, an earlier row";
    EXPECT_TRUE(refused(std::string(40, 'a'), 900, 0)) << "a smaller key";
    builder.add(std::string(40, 'z'), 1, 0);
    const jet::built_index built = builder.finish();
    EXPECT_EQ(built.entries, 5001u);
    EXPECT_EQ(built.distinct_keys, 2u);
}

// Sort runs go to $TMPDIR as files without a name; a folder that cannot take them (missing,
// full) has its own message naming it and the remedy, not the destination's "disk full".
TEST(IndexSortRuns, GoUnnamedToTmpdirAndAFullFolderSaysSo) {
    budget_scope small(64 * 1024);
    vkp::test::scratch_dir dir;
    {
        tmpdir_scope in(dir.path().string());
        EXPECT_FALSE(spill_some_runs().has_value());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "run files have no name";
    }
    const std::string missing = (dir / "missing").string();
    {
        tmpdir_scope in(missing);
        std::optional<jet::jet_error> e = spill_some_runs();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code(), jet::jet_error_code::temp_folder);
        EXPECT_EQ(std::string(e->what()), "The temporary folder " + missing +
                                              " (No such file or directory) cannot be used to sort an index. Set "
                                              "TMPDIR to a writable folder.");
    }
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    auto full = dir / "full";
    std::filesystem::create_directory(full);
    auto mounted = vkp::test::run_command("mount -t tmpfs -o size=16k vkp-test " +
                                          vkp::test::shell_quote(full.string()) + " 2>&1");
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.out;
    std::optional<jet::jet_error> e;
    {
        tmpdir_scope in(full.string());
        e = spill_some_runs();
    }
    vkp::test::run_command("umount " + vkp::test::shell_quote(full.string()));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code(), jet::jet_error_code::temp_space);
    EXPECT_EQ(std::string(e->what()), "Not enough space in the temporary folder " + full.string() +
                                          " to sort an index. Set TMPDIR to a folder with more free space.");
}

// Ten long texts make a key no index page can hold twice: the row is refused when appended,
// never at close; six of them still fit.
TEST_P(IndexBuild, KeysTooLongForTheTreeRefuseTheRow) {
    jet::table_def def;
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < 10; ++i) {
        def.columns.push_back(col(("t" + std::to_string(i)).c_str(), column_type::text, 510));
        all.push_back(i);
    }
    def.indexes = {idx("all", all)};
    table_sim t(def);
    std::string long_text(255, 'x');
    std::vector<value_ref> row(10, value_ref::of_text(long_text));
    EXPECT_THROW(t.append(row), jet::jet_error);
    for (std::size_t i = 6; i < 10; ++i) row[i] = value_ref::of_text("short");
    std::vector<std::string> firsts;
    for (int i = 0; i < 40; ++i) firsts.push_back(std::to_string(1000 + i) + long_text.substr(4));
    for (int i = 0; i < 40; ++i) {
        row[0] = value_ref::of_text(firsts[i]);
        t.append(row);
    }
    memory_pages mem;
    EXPECT_GT(verify(t, mem, t.finish(mem)), 20u);  // two entries a page, node levels above
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(KeptOrWrittenThrough, IndexBuild, ::testing::Bool());

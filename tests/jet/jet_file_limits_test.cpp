// A created file at its limits: the 2 GB size (through a smaller limit only tests set) ends
// the table being filled with a clear error while the file still closes valid, and a file whose
// writing failed never takes the destination's name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

#include "jet/database.hpp"
#include "jet/jet_errors.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

using namespace jet;
using vkp::test::scratch_dir;

namespace {

table_def keyed_table(const std::string& name) {
    table_def def;
    def.name = name;
    column_def id;
    id.name = "id";
    id.type = column_type::long_integer;
    column_def text;
    text.name = "t";
    text.type = column_type::text;
    text.size = 510;
    def.columns = {id, text};
    index_def key;
    key.name = "PrimaryKey";
    key.primary = key.unique = key.required = true;
    key.columns.push_back({0, true});
    def.indexes.push_back(key);
    return def;
}

void append_row(table& t, int32_t id, std::size_t length = 200) {
    std::string text(length, char('a' + id % 26));
    value_ref row[2] = {value_ref::of_int(id), value_ref::of_text(text)};
    t.append(row);
}

std::size_t files_in(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

// Short rows with a primary key: at the limit the key's index needs more pages than the fixed
// reserve for close, so the rows must stop early enough for the index to fit.
TEST(JetFileLimits, SizeLimitEndsTheTableAndTheFileStillClosesValid) {
    scratch_dir dir;
    auto path = dir / "limit.mdb";
    create_options options;
    options.page_limit = 4000;  // about 16 MB
    int32_t written = 0;
    {
        auto db = database::create(path, options);
        table& first = db->create_table(keyed_table("first"));
        for (int32_t id = 1; id <= 500; ++id) append_row(first, id);
        table& full = db->create_table(keyed_table("full"));
        try {
            for (int32_t id = 1; id <= 10000000; ++id) {
                append_row(full, id, 8);
                written = id;
            }
            FAIL() << "the limit was never reached";
        } catch (const jet_error& e) {
            EXPECT_EQ(e.code(), jet_error_code::size_limit);
            EXPECT_STREQ(e.what(), "The database has reached the maximum size of 2 GB.");
        }
        EXPECT_GT(written, 200000) << "the key's index needs more than the fixed reserve";
        db->close();
    }
    EXPECT_LE(std::filesystem::file_size(path), 4000u * 4096u);
    EXPECT_EQ(files_in(dir.path()), 1u) << "no temporary file stays";

    auto db = database::open(path, true);
    uint32_t first_rows = 0, full_rows = 0;
    db->find_table("first")->for_each_row([&](const std::vector<value>&) { ++first_rows; });
    db->find_table("full")->for_each_row([&](const std::vector<value>&) { ++full_rows; });
    EXPECT_EQ(first_rows, 500u);
    EXPECT_EQ(full_rows, uint32_t(written));
    for (bool use_mdbtools : {true, false}) {
        vkp::test::reader_result r =
            use_mdbtools ? vkp::test::read_with_mdbtools(path, true) : vkp::test::read_with_mdb_reader(path, true);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_NE(r.table("first"), nullptr);
        ASSERT_NE(r.table("full"), nullptr);
        EXPECT_EQ(r.table("first")->rows.size(), 500u);
        EXPECT_EQ(r.table("full")->rows.size(), std::size_t(written));
    }
}

// The file-size resource limit makes a write fail with EFBIG the way a full disk fails with
// ENOSPC: the created file must be removed at close, not renamed into place half written.
TEST(JetFileLimits, FailedWriteLeavesNoFileBehind) {
    scratch_dir dir;
    auto path = dir / "broken.mdb";
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 600 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    {
        auto db = database::create(path);
        table& t = db->create_table(keyed_table("t"));
        try {
            for (int32_t id = 1; id <= 100000; ++id) append_row(t, id);
        } catch (const jet_error& e) {
            failed = true;
            EXPECT_EQ(e.code(), jet_error_code::io_error);
            EXPECT_NE(std::string(e.what()).find("Disk or network error."), std::string::npos) << e.what();
        }
        EXPECT_THROW(db->close(), jet_error);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(files_in(dir.path()), 0u);
}

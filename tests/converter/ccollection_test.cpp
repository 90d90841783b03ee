/*
 * Tests the profile list that holds MySQL connection settings and database items in an INI-like
 * file. Each fixture gets a scratch directory. Its load helper writes a text, calls load_from and
 * turns a tk_exception into its message, so cases compare as strings. The tests cover the exact
 * CRLF layout and 0600 mode store writes, the reading rules and messages for bad input, partial
 * state after a failing item, and insertion and removal by name.
 */
#include "converter/ccollection.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"

namespace {

using vkp::test::scratch_dir;

// Every load failure starts with this text, and the specific problem follows after a newline.
const std::string format_message =
    "The specified profile does not comply with Varnook Pro format.\r\nPlease select another one.";

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class CCollection : public ::testing::Test {
protected:
    // Loads the text; returns the exception's message, or "" when it loaded.
    std::string load(const std::string& text) {
        // Each call overwrites the same file, so one test can load several texts in turn into the
        // same list and connection.
        write_all(dir_ / "p.vkp", text);
        try {
            list_.load_from((dir_ / "p.vkp").string(), connection_);
            return "";
        } catch (const tk_exception& e) {
            return e.what();
        }
    }

    scratch_dir dir_;
    ccollection list_;
    mysql_connection connection_;
};

TEST_F(CCollection, StoreThenLoadGivesTheSameSettingsAndItems) {
    connection_ = {"db.example.com", "3307", "ann", "s3cret pass"};
    // Inserted out of order; the stored text numbers sections by source name in byte order:
    // Accounts, shop, zoë_db, zz_big.
    list_.insert({"shop", "/data/out/shop.mdb", true, false});
    list_.insert({"Accounts", "/data/out/acc ounts.mdb", false, true});
    list_.insert({"zoë_db", "/data/ünï.mdb", false, false});
    // Only this item has a fifth field, and only its section gets a format= line.
    list_.insert({"zz_big", "/data/big.accdb", false, false, "2016"});
    auto path = dir_ / "saved.vkp";
    ASSERT_TRUE(list_.store(path.string(), connection_));

    EXPECT_EQ(read_all(path),
              "[MySQL settings]\r\nhost=db.example.com\r\nuser=ann\r\npass=s3cret pass\r\nport=3307\r\n"
              "\r\n[database 1]\r\nsrc=Accounts\r\ndest=/data/out/acc ounts.mdb\r\nskip_idx=no\r\ntabdef_only=yes\r\n"
              "\r\n[database 2]\r\nsrc=shop\r\ndest=/data/out/shop.mdb\r\nskip_idx=yes\r\ntabdef_only=no\r\n"
              "\r\n[database 3]\r\nsrc=zoë_db\r\ndest=/data/ünï.mdb\r\nskip_idx=no\r\ntabdef_only=no\r\n"
              "\r\n[database 4]\r\nsrc=zz_big\r\ndest=/data/big.accdb\r\nskip_idx=no\r\ntabdef_only=no\r\n"
              "format=2016\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the profile holds the password";

    ccollection again;
    mysql_connection read;
    again.load_from(path.string(), read);
    EXPECT_EQ(read, connection_);
    ASSERT_EQ(again.size(), 4u);
    // Each item must be found again by name and be equal field for field.
    for (const auto& [name, item] : list_) {
        ASSERT_NE(again.get_item(name), nullptr) << name;
        EXPECT_EQ(*again.get_item(name), item);
    }
    EXPECT_TRUE(again.loaded());
}

// Rewriting an existing profile that others could read makes it private as well.
TEST_F(CCollection, StoreReplacesAnExistingFileAndTightensItsMode) {
    auto path = dir_ / "open.vkp";
    write_all(path, "old");
    ::chmod(path.c_str(), 0644);
    connection_.password = "pw";
    ASSERT_TRUE(list_.store(path.string(), connection_));
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_all(path).find("pass=pw\r\n"), std::string::npos);
    // Storing into a folder that does not exist returns false instead of throwing.
    EXPECT_FALSE(list_.store((dir_ / "no" / "dir.vkp").string(), connection_));
}

TEST_F(CCollection, ReadingRules) {
    // Any section names after "MySQL settings", keys in any order, comments and empty lines,
    // flags in any letter case, missing keys empty; two sections with one src keep the first.
    ASSERT_EQ(load("# saved by hand\n[MySQL settings]\nport=4406\nhost=h\n\n[b second]\ntabdef_only=YES\nsrc=db1\n"
                   "dest=/x/one.mdb\n   # note\n[a first]\nsrc=db1\ndest=/x/first.mdb\nskip_idx=Yes\n[z]\nsrc=db2\n"),
              "");
    EXPECT_EQ(connection_.host, "h");
    EXPECT_EQ(connection_.port, "4406");
    // user is absent from the text, so it reads as empty.
    EXPECT_EQ(connection_.user, "");
    ASSERT_EQ(list_.size(), 2u);
    // [b second] comes earlier in the file, yet db1 takes dest and skip_idx=Yes from [a first].
    // The ignored list names the other section with its line and dest.
    EXPECT_EQ(*list_.get_item("db1"), (citem{"db1", "/x/first.mdb", true, false}));
    // [z] gives only src, so dest is empty and both flags are false.
    EXPECT_EQ(*list_.get_item("db2"), (citem{"db2", "", false, false}));
    EXPECT_EQ(list_.get_item("db3"), nullptr);
    EXPECT_EQ(list_.ignored(), std::vector<std::string>{"The profile names the database db1 twice: [b second] (line 6, "
                                                        "dest=/x/one.mdb) is ignored, [a first] is converted."});
}

TEST_F(CCollection, EmptyPortKeepsThePreviousOne) {
    connection_.port = "3310";
    // An empty or absent port keeps the connection's earlier value, while a missing user reads as
    // empty.
    ASSERT_EQ(load("[MySQL settings]\r\nhost=h\r\nport=\r\n"), "");
    EXPECT_EQ(connection_.port, "3310");
    ASSERT_EQ(load("[MySQL settings]\r\nhost=h\r\n"), "");
    EXPECT_EQ(connection_.port, "3310");
}

// The key runs to the last "=", so a password holding "=" is not read back: it reads as empty.
TEST_F(CCollection, PasswordWithAnEqualsSignReadsAsEmpty) {
    ASSERT_EQ(load("[MySQL settings]\r\npass=a=b\r\n"), "");
    EXPECT_EQ(connection_.password, "");
}

// The format message, then what is wrong and on which line (never the line's text: it may be
// the password's).
TEST_F(CCollection, MalformedProfilesGiveTheFormatMessageAndTheLine) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"", "The file has no [MySQL settings] section."},
        {"# only a comment\n", "The file has no [MySQL settings] section."},
        {"host=h\n[MySQL settings]\n", "Line 1 comes before the first [section]."},
        {"[Database]\nsrc=x\n[MySQL settings]\nhost=h\n", "Line 1: the section [Database] is not one of a profile."},
        {"[MySQL Settings]\nhost=h\n", "The file has no [MySQL settings] section."},
        {"[MySQL settings]\nhost=h\n[d]\nsrc=x\nskip_idx=1\n", "Line 5: skip_idx must be yes or no."},
        {"[MySQL settings]\nhost=h\n\n[d]\ntabdef_only=y\nsrc=x\n", "Line 5: tabdef_only must be yes or no."},
        {"[MySQL settings]\npass secret\n", "Line 2 is not a key=value line."},
        {"[MySQL settings]\n[MySQL settings]\n", "Line 2 repeats the section [MySQL settings]."},
        {"[MySQL settings]\n\tx=1\n\t# tab before the comment sign\n", "Line 3 is not a key=value line."},
        {"[MySQL settings]\n" + std::string(300, 'x') + "\n", "Line 2 is longer than 254 characters."},
        {"[MySQL settings]\nhost=h\n[d]\nsrc=x\nformat=2003\n",
         "Line 5: format=2003 is not a file format (2000, 2007, 2010, 2016 or 2019)."},
        {"[MySQL settings]\nhost=h\n[d]\nsrc=x\nformat=accdb\n",
         "Line 5: format=accdb is not a file format (2000, 2007, 2010, 2016 or 2019)."},
    };
    // Each text must give the format message plus its one problem line. A differently cased [MySQL
    // Settings] counts as no settings section, and a tab before # makes a line not a comment.
    for (const auto& c : cases) EXPECT_EQ(load(c.text), format_message + "\n" + c.problem) << c.text;

    ccollection list;
    mysql_connection c;
    try {
        // load_from throws here, so reaching ADD_FAILURE means the missing file was accepted.
        list.load_from((dir_ / "missing.vkp").string(), c);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const tk_exception& e) {
        EXPECT_EQ(std::string(e.what()), format_message + "\nThe file cannot be read.");
    }
}

// A bad item section: the connection settings are already replaced, the items read before it
// stay, and the list is not marked loaded.
TEST_F(CCollection, FailureInAnItemKeepsWhatWasReadBefore) {
    // This first load succeeds and sets loaded(), so the next one shows that a failure clears it.
    ASSERT_EQ(load("[MySQL settings]\nhost=old\n[a]\nsrc=one\n"), "");
    EXPECT_TRUE(list_.loaded());
    EXPECT_EQ(load("[MySQL settings]\nhost=new\n[a]\nsrc=two\n[b]\nsrc=three\nskip_idx=maybe\n"),
              format_message + "\nLine 7: skip_idx must be yes or no.");
    EXPECT_EQ(connection_.host, "new");
    ASSERT_EQ(list_.size(), 1u);
    EXPECT_NE(list_.get_item("two"), nullptr);
    EXPECT_FALSE(list_.loaded());
}

TEST_F(CCollection, InsertKeepsTheFirstItemOfAName) {
    // insert returns false for a name already present and keeps the first item. remove returns
    // whether the name was there.
    EXPECT_TRUE(list_.insert({"a", "/1.mdb", false, false}));
    EXPECT_FALSE(list_.insert({"a", "/2.mdb", true, true}));
    EXPECT_EQ(list_.get_item("a")->dest, "/1.mdb");
    EXPECT_TRUE(list_.remove("a"));
    EXPECT_FALSE(list_.remove("a"));
    list_.insert({"b", "", false, false});
    // clean_all empties the list and clears loaded() too.
    list_.clean_all();
    EXPECT_TRUE(list_.empty());
    EXPECT_FALSE(list_.loaded());
}

}  // namespace

// What an item takes: tables=, exclude=, views= and where.TABLE= lines. A condition holds "=" and
// quotes; it is read from its line's first "=", and written back the same.
TEST_F(CCollection, SelectionKeysRoundTrip) {
    // The orders condition holds >= and a quoted = yet stays whole, because only the line's first
    // = splits it. where.empty adds no entry, as the expected map shows, and views=Queries sets
    // views_as_queries.
    ASSERT_EQ(load("[MySQL settings]\r\nhost=h\r\n[d]\r\nsrc=shop\r\ntables=orders, cust*\r\nexclude=*_log\r\n"
                   "views=Queries\r\nwhere.orders=created >= '2025-01-01' AND note <> 'a = b'\r\n"
                   "where.customers=id=7\r\nwhere.empty=\r\n[e]\r\nsrc=plain\r\n"),
              "");
    const citem& shop = *list_.get_item("shop");
    EXPECT_EQ(shop.tables, "orders, cust*");
    EXPECT_EQ(shop.exclude, "*_log");
    EXPECT_TRUE(shop.views_as_queries);
    EXPECT_EQ(shop.where, (std::map<std::string, std::string>{
                              {"customers", "id=7"}, {"orders", "created >= '2025-01-01' AND note <> 'a = b'"}}));
    const citem& plain = *list_.get_item("plain");
    EXPECT_TRUE(plain.tables.empty() && plain.exclude.empty() && plain.where.empty());
    EXPECT_FALSE(plain.views_as_queries);

    auto path = dir_ / "saved.vkp";
    ASSERT_TRUE(list_.store(path.string(), connection_));
    // An item without selection keys writes only src, dest and the two flags.
    EXPECT_NE(read_all(path).find("src=plain\r\ndest=\r\nskip_idx=no\r\ntabdef_only=no\r\n\r\n"), std::string::npos)
        << "an item that takes everything is written as before";
    ccollection again;
    mysql_connection read;
    again.load_from(path.string(), read);
    EXPECT_EQ(*again.get_item("shop"), shop);
    EXPECT_EQ(*again.get_item("plain"), plain);

    // views takes only Queries. Any other value fails the load with the bare format message and no
    // problem line.
    EXPECT_EQ(load("[MySQL settings]\r\nhost=h\r\n[d]\r\nsrc=x\r\nviews=copies\r\n"), format_message);
}

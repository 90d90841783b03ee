// Texts the source sends or reads without a server: version texts, quoted names, chunk
// statements.
#include <gtest/gtest.h>

#include "sql/sql_chunk_statement.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_foreign_keys.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_row_condition.hpp"
#include "sql/sql_version.hpp"
#include "tk/tk_exception.hpp"

TEST(SqlVersion, GenerationFromVersionText) {
    struct Case {
        const char* text;
        bool old;
    };
    // The boundary between old and new lies at 3.23.6: 3.23.5 and 3.22.32 are old, 3.23.6 is not,
    // and higher majors are never old.
    const Case cases[] = {
        {"3.23.5-log", true},   {"3.23.6", false}, {"3.23.58-nt", false}, {"3.22.32", true},
        {"2.99.99", true},      {"4.0.12", false}, {"10.1.2", false},     {"5.5.5-10.11.6-MariaDB-0+deb12u1", false},
        {"5.5.5-3.23.5", true},  // the prefix is skipped before the numbers are read
    };
    for (const Case& c : cases) {
        const auto version = sql_parse_version(c.text);
        ASSERT_TRUE(version) << c.text;
        // Generation is judged from the parsed numbers, so for "5.5.5-10.11.6-MariaDB" the 10.11.6
        // after the prefix counts.
        EXPECT_EQ(sql_is_old_server(*version), c.old) << c.text;
    }
    const auto mariadb = sql_parse_version("5.5.5-10.11.6-MariaDB");
    EXPECT_EQ(mariadb->major, 10);
    EXPECT_EQ(mariadb->minor, 11);
    EXPECT_EQ(mariadb->patch, 6);
}

TEST(SqlVersion, TextWithoutThreeNumbersIsRefused) {
    // Each lacks three numbers: only two, none, letters only, an empty middle number, or a prefix
    // followed by nothing.
    for (const char* text : {"5.0", "", "MariaDB", "5..1", "5.5.5-"}) EXPECT_FALSE(sql_parse_version(text)) << text;
}

TEST(SqlNames, QuotedForNewServersBareForOld) {
    // New servers get backticks around any name, with an inner backtick doubled.
    EXPECT_EQ(sql_quote_name("orders", false), "`orders`");
    EXPECT_EQ(sql_quote_name("a`b", false), "`a``b`");
    EXPECT_EQ(sql_quote_name("my table.x", false), "`my table.x`");
    EXPECT_EQ(sql_quote_name("Grüße", false), "`Grüße`");
    // Old servers take only bare names of letters, digits, underscore and dollar; spaces,
    // backticks, dots, non-ASCII letters, all digits or an empty name are refused.
    EXPECT_EQ(sql_quote_name("orders_2$", true), "orders_2$");
    for (const char* bad : {"my table", "a`b", "a.b", "Grüße", "123", ""}) {
        try {
            sql_quote_name(bad, true);
            ADD_FAILURE() << "sent bare: " << bad;
        } catch (const sql_exception& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be used with this MySQL server version"), std::string::npos);
        }
    }
}

TEST(SqlChunkStatement, OffsetsWithoutKeyAndKeysetWithOne) {
    sql_chunk_statement plain("t`1", false);
    // Chunks are 256 rows; without a key, later chunks are reached by offset.
    EXPECT_EQ(plain.first(), "SELECT * FROM `t``1` LIMIT 256");
    EXPECT_EQ(plain.at_offset(512), "SELECT * FROM `t``1` LIMIT 512,256");
    sql_chunk_statement old("t1", true);
    EXPECT_EQ(old.at_offset(0), "SELECT * FROM t1 LIMIT 0,256");

    sql_chunk_statement keyed("t", false);
    // With a key, each chunk after the first starts after the last key values read, and the rows
    // come in key order.
    keyed.use_key({{"id", 0, true, false}}, false);
    EXPECT_EQ(keyed.first(), "SELECT * FROM `t` ORDER BY `id` LIMIT 256");
    EXPECT_EQ(keyed.after(nullptr, {"-42"}), "SELECT * FROM `t` WHERE `id` > -42 ORDER BY `id` LIMIT 256");
    // An offset stays possible with a key and keeps the key's order.
    EXPECT_EQ(keyed.at_offset(256), "SELECT * FROM `t` ORDER BY `id` LIMIT 256,256");

    keyed.use_key({{"a", 0, true, false}, {"b", 3, false, true}, {"c", 1, true, false}}, false);
    // A key of k columns gives k alternatives, the i-th equal on the first i-1 columns and greater
    // on the i-th; the "b" column's value is written as hex, so the bytes 0x00 and 0x27 become
    // X'0027'.
    EXPECT_EQ(keyed.after(nullptr, {"1", std::string("\0'", 2), "3"}),
              "SELECT * FROM `t` WHERE (`a` > 1 OR (`a` = 1 AND `b` > X'0027') OR "
              "(`a` = 1 AND `b` = X'0027' AND `c` > 3)) ORDER BY `a`,`b`,`c` LIMIT 256");

    // A select list in place of * (FLOAT columns read through a double), in every form.
    sql_chunk_statement listed("t", false, "`id`,`f`*1e0 AS `f`");
    listed.use_key({{"id", 0, true, false}}, false);
    // The select list replaces * in the first, keyset and offset forms alike.
    EXPECT_EQ(listed.first(), "SELECT `id`,`f`*1e0 AS `f` FROM `t` ORDER BY `id` LIMIT 256");
    EXPECT_EQ(listed.after(nullptr, {"7"}),
              "SELECT `id`,`f`*1e0 AS `f` FROM `t` WHERE `id` > 7 ORDER BY `id` LIMIT 256");
    EXPECT_EQ(listed.at_offset(256), "SELECT `id`,`f`*1e0 AS `f` FROM `t` ORDER BY `id` LIMIT 256,256");
}

// A row condition restricts every statement, inside parentheses and before the key's range.
TEST(SqlChunkStatement, RowConditionInEveryForm) {
    sql_chunk_statement filtered("t", false, "*", "a = 1 OR b = 2");
    // whole() reads the entire table in one statement, with no ORDER BY or LIMIT.
    EXPECT_EQ(filtered.whole(), "SELECT * FROM `t` WHERE (a = 1 OR b = 2)");
    EXPECT_EQ(filtered.at_offset(256), "SELECT * FROM `t` WHERE (a = 1 OR b = 2) LIMIT 256,256");
    filtered.use_key({{"id", 0, true, false}}, false);
    EXPECT_EQ(filtered.first(), "SELECT * FROM `t` WHERE (a = 1 OR b = 2) ORDER BY `id` LIMIT 256");
    // The condition is joined with AND before the key range, and its parentheses keep its OR from
    // widening that range.
    EXPECT_EQ(filtered.after(nullptr, {"9"}),
              "SELECT * FROM `t` WHERE (a = 1 OR b = 2) AND `id` > 9 ORDER BY `id` LIMIT 256");
}

// A condition stays one expression inside its parentheses: what could end the statement, comment
// out its rest or close the parenthesis early is refused outside quotes, and allowed inside them.
TEST(SqlRowCondition, OnlyWholeExpressionsPass) {
    const char* accepted[] = {
        "a = 1",
        "(a = 1) AND (b IN (1, 2))",
        "note = 'x); DROP TABLE t; -- '",
        "note = \"it''s # not /* a comment\"",
        "`odd)name` > 0",
        "note = 'back\\' slash'",
        "a--1 > 0",  // minus minus, not a comment
        "a - -1 > 0",
    };
    // The second argument is only the table name used in the refusal message.
    for (const char* condition : accepted) EXPECT_NO_THROW(sql_check_row_condition(condition, "t")) << condition;

    struct {
        const char* condition;
        const char* message;
    } refused[] = {
        {"a = 1) OR (1 = 1", "closes a parenthesis it did not open"},
        {"(a = 1", "opens a parenthesis it does not close"},
        {"a = 1; DROP TABLE t", "holds a \";\" outside quotes"},
        {"a = 1 # rest", "holds a comment (\"#\")"},
        {"a = 1 /* x */", "holds a comment (\"/*\")"},
        {"a = 1 /*!50000 OR 1 */", "holds a comment (\"/*\")"},
        {"a = 1 -- x", "holds a comment (\"-- \")"},
        {"a = 1 --", "holds a comment (\"-- \")"},
        {"note = 'open", "has a quote that is not closed"},
        {"note = 'it\\'", "has a quote that is not closed"},
    };
    for (const auto& c : refused) {
        try {
            sql_check_row_condition(c.condition, "orders");
            ADD_FAILURE() << c.condition << " passed";
        } catch (const tk_exception& e) {
            // Every refusal names the table and the reason in one fixed sentence.
            EXPECT_EQ(std::string(e.what()), std::string("The row condition of table orders ") + c.message +
                                                 ": it must be one MySQL expression, as written after WHERE.")
                << c.condition;
        }
    }
}

TEST(SqlForeignKeys, OrphanTestIsOneAntiJoinOverQuotedNames) {
    udb_foreign_key key{"fk", "order`lines", {"order id", "line"}, "orders", {"id", "line`no"}};
    // Columns pair by position; a child row with any NULL in the key columns is never an orphan,
    // and LIMIT 1 stops at the first orphan found.
    EXPECT_EQ(sql_orphans_statement(key, false),
              "SELECT 1 FROM `order``lines` AS c WHERE c.`order id` IS NOT NULL AND c.`line` IS NOT NULL AND "
              "NOT EXISTS (SELECT 1 FROM `orders` AS p WHERE p.`id` = c.`order id` AND p.`line``no` = c.`line`) "
              "LIMIT 1");
    // An old server takes bare names only; a name that needs quoting is refused, never sent.
    EXPECT_THROW(sql_orphans_statement(key, true), sql_exception);
}

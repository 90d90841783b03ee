/*
 * Tests table_selection: its wildcard matcher, how the tables= and exclude= lists pick from the
 * server's table names, and how names given in tables= or as where keys are checked against those
 * names. In matches, * stands for any run and ? for exactly one UTF-8 character, and case folding,
 * when asked for, also covers non-ASCII letters. choose keeps the order of the names it is given
 * and splits them into chosen and left_out. condition_for looks up a where condition using the
 * same case rule.
 */
#include "converter/table_selection.hpp"

#include <gtest/gtest.h>

#include "tk/tk_exception.hpp"

namespace {

// "a*b*c" must try a later b: against "aXbYbZc" the first b is not followed by c. "**x" shows that
// neighbouring stars may each match nothing, and "*" matches the empty name.
TEST(TableSelection, PatternMatching) {
    struct {
        const char* pattern;
        const char* name;
        bool ignore_case;
        bool matches;
    } cases[] = {
        {"orders", "orders", false, true},
        {"orders", "Orders", false, false},
        {"orders", "Orders", true, true},
        {"*_log", "audit_log", false, true},
        {"*_log", "audit_logs", false, false},
        {"*", "", false, true},
        {"a*b*c", "aXbYbZc", false, true},
        {"a*b*c", "aXbYbZ", false, false},
        {"t?", "t1", false, true},
        {"t?", "t", false, false},
        {"t?", "tä", false, true},  // ? is one character, not one byte
        {"ÄB*", "äbc", true, true},
        {"**x", "x", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table_selection::matches(c.pattern, c.name, c.ignore_case), c.matches)
            << c.pattern << " / " << c.name << " ignore case " << c.ignore_case;
}

// An empty tables= chooses every name, and exclude= is applied after tables=. List entries are
// trimmed and empty entries are dropped, so " , orders ," chooses only orders. Without
// ignore_case, "cache" leaves "Cache" chosen.
TEST(TableSelection, ChoosesByTablesThenExclude) {
    const std::vector<std::string> names = {"customers", "orders", "order_log", "audit_log", "Cache"};
    struct {
        const char* tables;
        const char* exclude;
        bool ignore_case;
        std::vector<std::string> chosen;
    } cases[] = {
        {"", "", false, names},
        {"orders, customers", "", false, {"customers", "orders"}},  // server order, not the list's
        {"order*", "*_log", false, {"orders"}},
        {"", "*_log, cache", true, {"customers", "orders"}},
        {"", "*_log, cache", false, {"customers", "orders", "Cache"}},
        {" , orders ,", "", false, {"orders"}},
    };
    for (const auto& c : cases) {
        citem item;
        item.tables = c.tables;
        item.exclude = c.exclude;
        table_selection::choice choice = table_selection(item, c.ignore_case).choose(names);
        EXPECT_EQ(choice.chosen, c.chosen) << c.tables << " / " << c.exclude;
        // The two lists together are exactly as long as the input, whatever the patterns are.
        EXPECT_EQ(choice.chosen.size() + choice.left_out.size(), names.size());
    }
}

// A literal name in tables= or a where key must exist. A pattern containing a wildcard may match
// nothing. The message names the setting that held the name, either tables= or where.<name>=.
TEST(TableSelection, NamedTableThatIsNotThereIsAnError) {
    const std::vector<std::string> names = {"orders", "customers"};
    auto failure = [&](const citem& item, bool ignore_case) -> std::string {
        try {
            table_selection(item, ignore_case).choose(names);
            return "";
        } catch (const tk_exception& e) {
            return e.what();
        }
    };
    citem item;
    item.tables = "orders,Customers,nothing*";  // a pattern may match nothing
    EXPECT_EQ(failure(item, true), "");
    EXPECT_EQ(failure(item, false), "Table Customers named in tables= does not exist in the database.");
    item.tables.clear();
    item.where = {{"Orders", "id > 1"}};
    EXPECT_EQ(failure(item, false), "Table Orders named in where.Orders= does not exist in the database.");
    // The selection is built without calling choose. Its lookup folds case, so "orders" finds the
    // condition stored under "Orders", and a table without a where entry yields nullptr.
    const table_selection folded(item, true);
    EXPECT_EQ(failure(item, true), "");
    ASSERT_NE(folded.condition_for("orders"), nullptr);
    EXPECT_EQ(*folded.condition_for("orders"), "id > 1");
    EXPECT_EQ(folded.condition_for("customers"), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "udb/udb_dao_validators.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_mysql_reserved_words.hpp"
#include "udb/udb_naming.hpp"
#include "udb/udb_schema.hpp"
#include "udb/udb_sql_validators.hpp"
#include "udb_trace_capture.hpp"

namespace {

udb_schema columns_named(const std::vector<std::string>& names) {
    udb_schema schema;
    for (const auto& name : names) schema.add_field(udb_field(10, name, VT_I4, false, false));
    return schema;
}

udb_indexes indexes_named(const std::vector<std::string>& names) {
    udb_indexes indexes;
    for (const auto& name : names) indexes.add(udb_index{name, false, false, {"id"}});
    return indexes;
}

// The final names the naming protocol gives a scope's source names, in order.
std::vector<std::string> settle_all(udb_validator& validator, udb_name_kind kind,
                                    const std::vector<std::string>& source_names) {
    udb_naming naming(validator, kind);
    std::vector<std::string> finals;
    for (const auto& name : source_names) finals.push_back(naming.name(name));
    return finals;
}

}  // namespace

TEST(udb_validator, access_table_names_get_safe_names) {
    struct {
        const char* source;
        std::vector<std::string> also_used;
        const char* expected;
    } cases[] = {
        {"my.table", {}, "my_table"},
        {"a[1]", {}, "a_1_"},
        {"Sales!", {}, "Sales_"},
        {"Sales!", {"Sales_"}, "Sales__"},
        {"Sales!", {"SALES_", "sales__"}, "Sales__1"},
        {"`quoted`", {}, "_quoted_"},
        {"tab\there", {}, "tab_here"},
        {" leading", {}, "_leading"},
        {"", {}, "_"},
        {"Order", {}, "Order"},
        {"Straße", {}, "Straße"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> sources{c.source};
        dao_tn_validator validator(sources, c.also_used);
        EXPECT_EQ(settle_all(validator, udb_name_kind::table, sources)[0], c.expected) << c.source;
    }
}

TEST(udb_validator, suffixes_accumulate_in_a_cycle_of_six) {
    const std::vector<std::string> cycle{"N",       "N_",       "N_1",       "N_1_",       "N_1_2",      "N_1_2_",
                                         "N_1_2_3", "N_1_2_3_", "N_1_2_3_1", "N_1_2_3_1_", "N_1_2_3_1_2"};
    for (std::size_t used = 1; used < cycle.size(); ++used) {
        dao_tn_validator validator(std::vector<std::string>(cycle.begin(), cycle.begin() + used), {});
        EXPECT_EQ(validator.get_safe_name("N"), cycle[used]) << used << " names used";
    }
}

TEST(udb_validator, generated_names_stay_within_64_characters) {
    const std::string long_name(64, 'x');
    dao_tn_validator validator({long_name}, {});
    std::string safe = validator.get_safe_name(long_name);
    EXPECT_EQ(safe, std::string(63, 'x') + "_");
    EXPECT_FALSE(validator.is_acceptable(long_name + "y"));

    // Multi-byte characters count once.
    const std::string wide = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "é";
        return s;
    }();
    dao_tn_validator wide_validator({wide}, {});
    EXPECT_TRUE(wide_validator.is_acceptable(wide));
    EXPECT_EQ(wide_validator.get_safe_name(wide), wide.substr(0, 63 * 2) + "_");

    // Every name the cycle can reach is taken: numbered suffixes still end the search.
    dao_tn_validator crowded({long_name}, {});
    for (int i = 0; i < 80; ++i) {
        const std::string taken = crowded.get_safe_name(long_name);
        ASSERT_LE(udb_name_length(taken), 64u) << taken;
        ASSERT_FALSE(crowded.is_duplicated(taken)) << taken;
        crowded.add_used_name(taken);
    }
}

TEST(udb_validator, two_tables_differing_in_case_get_distinct_names) {
    dao_tn_validator validator({"Foo", "foo"}, {});
    EXPECT_EQ(settle_all(validator, udb_name_kind::table, {"Foo", "foo"}), (std::vector<std::string>{"Foo", "foo_"}));
}

TEST(udb_validator, destination_tables_are_used_names) {
    dao_tn_validator validator({"a.b"}, {"A_B"});
    EXPECT_EQ(settle_all(validator, udb_name_kind::table, {"a.b"})[0], "a_b_");
}

TEST(udb_validator, old_server_column_names) {
    const std::vector<std::string> sources{"order", "2001", "first-name", "price$", "", "Ölpreis", "a€b", "ORDER"};
    sql_old_fn_validator validator(columns_named(sources));
    EXPECT_EQ(settle_all(validator, udb_name_kind::column, sources),
              (std::vector<std::string>{"order_", "2001_", "first_name", "price$", "_", "Ölpreis", "a_b", "ORDER_1"}));
    EXPECT_EQ(validator.names().get_mapped_name("first-name"), "first_name");
    EXPECT_EQ(validator.names().get_mapped_name("price$"), "price$");
}

TEST(udb_validator, old_server_acceptance) {
    sql_old_validator validator;
    struct {
        const char* name;
        bool acceptable;
    } cases[] = {
        {"customer_id", true}, {"$total", true}, {"Größe", true}, {"x1", true}, {"Select", false},  {"zerofill", false},
        {"a b", false},        {"a-b", false},   {"123", false},  {"", false},  {"tab\x01", false},
    };
    for (const auto& c : cases) EXPECT_EQ(validator.is_acceptable(c.name), c.acceptable) << c.name;
}

TEST(udb_validator, reserved_word_table) {
    std::vector<std::string> words;
    for (const char* const* w = udb_mysql_reserved_words; **w; ++w) words.emplace_back(*w);
    ASSERT_EQ(words.size(), 167u);
    EXPECT_EQ(words.front(), "add");
    EXPECT_EQ(words.back(), "zerofill");
    sql_old_validator old_rules;
    dao_validator access_rules;
    for (const auto& word : words) {
        EXPECT_FALSE(old_rules.is_acceptable(word)) << word;
        EXPECT_TRUE(access_rules.is_acceptable(word)) << word;
    }
    EXPECT_TRUE(sql_new_validator(true).is_acceptable("select"));
}

TEST(udb_validator, new_server_punctuation) {
    const std::string punctuation = "`!#^*()+|=\\{}[]:;\"<>.?/";
    ASSERT_EQ(punctuation.size(), 23u);
    sql_new_validator strict(true), lax(false);
    for (char c : punctuation) {
        const std::string name = std::string("a") + c + "b";
        EXPECT_FALSE(strict.is_acceptable(name)) << name;
        EXPECT_EQ(strict.get_safe_name(name), "a_b") << name;
        EXPECT_TRUE(lax.is_acceptable(name)) << name;
    }
    for (const char* fine : {"a-b", "a b", "a$b", "a@b", "a%b", "a&b", "a'b", "a,b", "a~b"})
        EXPECT_TRUE(strict.is_acceptable(fine)) << fine;
}

TEST(udb_validator, new_server_scopes_rename_only_duplicates) {
    sql_new_in_validator indexes(indexes_named({"PRIMARY", "idx", "IDX"}));
    EXPECT_EQ(settle_all(indexes, udb_name_kind::index, {"PRIMARY", "idx", "IDX"}),
              (std::vector<std::string>{"PRIMARY", "idx", "IDX_"}));
    sql_new_fn_validator columns(columns_named({"a.b"}));
    EXPECT_EQ(settle_all(columns, udb_name_kind::column, {"a.b"})[0], "a.b");
}

TEST(udb_validator, access_index_and_column_scopes) {
    dao_in_validator indexes(indexes_named({"by.date", "by_date"}));
    EXPECT_EQ(settle_all(indexes, udb_name_kind::index, {"by.date", "by_date"}),
              (std::vector<std::string>{"by_date_", "by_date"}));
    EXPECT_TRUE(indexes.names().empty());  // only column builders record renames

    dao_fn_validator columns(columns_named({"price!", "PRICE_", "id"}));
    EXPECT_EQ(settle_all(columns, udb_name_kind::column, {"price!", "PRICE_", "id"}),
              (std::vector<std::string>{"price__", "PRICE_", "id"}));
    EXPECT_EQ(columns.names().get_mapped_name("PRICE!"), "price__");
    EXPECT_EQ(columns.names().get_mapped_name("id"), "id");
}

TEST(udb_validator, a_dropped_object_leaves_the_lists_alone) {
    dao_in_validator indexes(indexes_named({"a!"}));
    udb_naming naming(indexes, udb_name_kind::index);
    const auto choice = naming.choose("a!");
    EXPECT_EQ(choice.final_name, "a_");
    EXPECT_TRUE(choice.generated);
    // Not settled: the index was dropped, so its name was never taken.
    EXPECT_EQ(indexes.used_names(), std::vector<std::string>{"a!"});
    EXPECT_TRUE(indexes.reserved_words().empty());
    naming.settle(choice);
    EXPECT_EQ(indexes.used_names(), (std::vector<std::string>{"a!", "a_"}));
    EXPECT_EQ(indexes.reserved_words(), std::vector<std::string>{"a_"});
}

TEST(udb_names_map, keeps_first_pair_and_prefers_the_exact_key) {
    t_names_map map;
    map.add("price", "price_");
    map.add("price", "other");
    EXPECT_EQ(map.size(), 1u);
    struct {
        const char* name;
        const char* mapped;
    } cases[] = {
        {"price", "price_"},
        {"PRICE", "price_"},
        {"cost", "cost"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(map.get_mapped_name(c.name), c.mapped) << c.name;

    // "A!" sorts before "a!"; the index column a! must still follow a!'s own rename.
    map.add("A!", "A__");
    map.add("a!", "a_");
    EXPECT_EQ(map.get_mapped_name("a!"), "a_");
    EXPECT_EQ(map.get_mapped_name("A!"), "A__");
}

TEST(udb_validator, traces_each_comparison) {
    udb_trace_capture trace;
    dao_tn_validator validator({"alpha", "Beta"}, {});
    EXPECT_TRUE(validator.is_duplicated("BETA"));
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"dao_validator::ctor", "dao_tn_validator::ctor",
                                                       "udb_validator::is_duplicated(BETA)", "Processing alpha",
                                                       "tk_string::compare_no_case(alpha)", "Processing Beta",
                                                       "tk_string::compare_no_case(Beta)"}));
}

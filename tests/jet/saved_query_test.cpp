// Saved select queries: Access SQL taken apart into clauses and written back the same; the
// Access-made fixture's queries read with their SQL; a query we write has the fixture's row
// shape for each clause, reads back as written, and mdbtools and mdb-reader read it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "jet/database.hpp"
#include "jet/jet_errors.hpp"
#include "jet/query_text.hpp"
#include "jet/saved_query.hpp"
#include "jet_test_defs.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

namespace {

using jet::column_type;
using jet_test::col;

TEST(SavedQuery, SqlTakenApartAndWrittenBackTheSame) {
    const char* cases[] = {
        "SELECT [t].[a] FROM [t]",
        "SELECT DISTINCT TOP 5 [c].[name] AS [category], Sum([p].[amount]) AS [total] FROM ([payment] AS [p] "
        "INNER JOIN [rental] AS [r] ON [p].[rental_id] = [r].[rental_id]) LEFT JOIN [category] AS [c] ON "
        "[r].[category_id] = [c].[category_id] AND [c].[name] <> \"x, FROM y\" WHERE [p].[amount] > 0 AND "
        "Left([c].[name], 1) = \"A\" GROUP BY [c].[name], [r].[id] HAVING Count(*) > 1 ORDER BY Sum([p].[amount]) "
        "DESC, [c].[name]",
        "SELECT * FROM [a], [b] WHERE [a].[x] = [b].[y] ORDER BY [a].[x]",
        "SELECT IIf([t].[a] Is Null, (1 + 2) * 3, [t].[a]) AS [v] FROM [t] RIGHT JOIN [u] ON [t].[k] = [u].[k]",
    };
    for (const char* sql : cases) {
        jet::query_def q = jet::parse_select_sql(sql);
        EXPECT_EQ(jet::query_sql(q), sql);
    }
    jet::query_def q = jet::parse_select_sql(cases[1]);
    EXPECT_TRUE(q.distinct);
    EXPECT_EQ(q.top, 5u);
    EXPECT_EQ(q.tables, (std::vector<jet::query_table>{{"payment", "p"}, {"rental", "r"}, {"category", "c"}}));
    ASSERT_EQ(q.joins.size(), 2u);
    EXPECT_EQ(q.joins[1].left, "r") << "the left table the condition names, not the last one joined";
    EXPECT_EQ(q.joins[1].right, "c");
    EXPECT_EQ(q.joins[1].kind, jet::query_join_kind::left);
    EXPECT_EQ(q.columns[0], (jet::query_column{"[c].[name]", "category"}));
    EXPECT_EQ(q.group_by, (std::vector<std::string>{"[c].[name]", "[r].[id]"}));

    for (const char* bad : {"UPDATE [t] SET [a] = 1", "SELECT [a] FROM [t] UNION SELECT [b] FROM [u]",
                            "SELECT [a] FROM (SELECT [a] FROM [t])", "SELECT [a] FROM [t"}) {
        try {
            jet::parse_select_sql(bad);
            ADD_FAILURE() << bad;
        } catch (const jet::jet_error& e) {
            EXPECT_EQ(e.number(), 3075) << bad;
        }
    }
}

TEST(SavedQuery, AccessMadeQueriesReadWithTheirSql) {
    VKP_REQUIRE_SHARED(shared);
    auto db = jet::database::open(shared / "fixtures/access/queries-queryTestV2000.mdb", true);
    std::map<std::string, jet::query_def> queries;
    for (const jet::query_def& q : db->queries()) queries[q.name] = q;
    EXPECT_EQ(queries.size(), 9u);
    ASSERT_EQ(queries.count("SelectQuery"), 1u);
    // Two join rows of one pair of tables are one join with both conditions.
    EXPECT_EQ(jet::query_sql(queries["SelectQuery"]),
              "SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3 FROM ([Table1] LEFT JOIN [Table3] ON "
              "Table1.col1 = Table3.col1) INNER JOIN [Table2] ON Table3.col1 = Table2.col1 AND Table3.col1 = "
              "Table2.col2 WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\"))) ORDER BY "
              "Table2.col1");
    EXPECT_EQ(queries["MakeTableQuery"].type, 2);
    EXPECT_EQ(queries["MakeTableQuery"].group_by, (std::vector<std::string>{"Table2.col2", "Table3.col2"}));
}

// Per attribute: which of Name1, Name2, Expression and Flag are set, and the Order's size.
using row_shape = std::map<int, std::set<std::string>>;

row_shape shape_of(jet::database& db, std::int64_t object_id) {
    row_shape shape;
    jet::table* queries = db.find_table("MSysQueries");
    auto cursor = queries->rows();
    while (cursor.next()) {
        const auto& row = cursor.row();
        if (row[0].i != object_id) continue;
        std::string s = "order " + std::to_string(row[2].bytes.size());
        for (std::size_t k : {3u, 4u, 5u, 6u})
            s += std::string(" ") + queries->def().columns[k].name + (row[k].is_null() ? "-" : "+");
        shape[int(row[1].i)].insert(s);
    }
    return shape;
}

std::int64_t id_of(jet::database& db, const std::string& name) {
    auto cursor = db.find_table("MSysObjects")->rows();
    while (cursor.next())
        if (cursor.row()[2].text == name) return cursor.row()[0].i;
    return 0;
}

TEST(SavedQuery, WrittenQueryHasTheFixtureShapeAndReadsBack) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    const auto path = dir / "q.mdb";
    const std::string sql =
        "SELECT DISTINCT [a].[id] AS [ident], [b].[name] FROM [a] INNER JOIN [b] ON [a].[id] = [b].[id] WHERE "
        "[a].[id] > 1 ORDER BY [b].[name]";
    const std::string grouped =
        "SELECT [b].[name], Max([a].[id]) AS [top_id] FROM [a] LEFT JOIN [b] ON [a].[id] = [b].[id] GROUP BY "
        "[b].[name] HAVING Max([a].[id]) > 1 ORDER BY Max([a].[id]) DESC";
    {
        auto db = jet::database::create(path);
        for (const char* name : {"a", "b"}) {
            jet::table_def t;
            t.name = name;
            t.columns = {col("id", column_type::long_integer), col("name", column_type::text, 100)};
            db->create_table(t);
        }
        jet::query_def q = jet::parse_select_sql(sql);
        q.name = "Joined";
        db->create_query(q);
        jet::query_def g = jet::parse_select_sql(grouped);
        g.name = "Grouped";
        db->create_query(g);
        try {
            db->create_query(q);
            ADD_FAILURE() << "a second query of one name";
        } catch (const jet::jet_error& e) {
            EXPECT_EQ(e.number(), 3012);
        }
        g.name = "A";  // a table's name
        EXPECT_THROW(db->create_query(g), jet::jet_error);
        db->close();
    }
    auto db = jet::database::open(path, true);
    auto queries = db->queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].name, "Joined");
    EXPECT_EQ(jet::query_sql(queries[0]), sql);
    EXPECT_EQ(jet::query_sql(queries[1]), grouped);

    // Each clause's rows look like Access's rows of the same clause.
    auto fixture = jet::database::open(shared / "fixtures/access/queries-queryTestV2000.mdb", true);
    row_shape access = shape_of(*fixture, id_of(*fixture, "SelectQuery"));
    for (auto& [attribute, shapes] : shape_of(*fixture, id_of(*fixture, "MakeTableQuery")))
        if (attribute == 9 || attribute == 10) access[attribute] = shapes;
    row_shape ours = shape_of(*db, id_of(*db, "Joined"));
    for (auto& [attribute, shapes] : shape_of(*db, id_of(*db, "Grouped")))
        if (attribute == 9 || attribute == 10) ours[attribute] = shapes;
    // The fixture's table rows have no alias, its column rows no alias: compare like with like.
    access[6].insert("order 4 Name1+ Name2- Expression+ Flag+");
    EXPECT_EQ(ours, access);

    // mdbtools lists it and prints its clauses; mdb-reader reads the rows.
    auto listed = vkp::test::run_command("mdb-queries -1 " + vkp::test::shell_quote(path.string()));
    EXPECT_EQ(listed.out, "Joined\nGrouped\n");
    auto printed = vkp::test::run_command("mdb-queries " + vkp::test::shell_quote(path.string()) + " Joined 2>&1");
    EXPECT_NE(printed.out.find("SELECT DISTINCT [a].[id],[b].[name] FROM [a],[b] WHERE [a].[id] > 1"),
              std::string::npos)
        << printed.out;
    vkp::test::reader_result read = vkp::test::read_with_mdb_reader(path, true, true);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_NE(read.table("MSysQueries"), nullptr);
    // Joined: start, type, predicate, two tables, two columns, a join, WHERE, ORDER BY, end;
    // Grouped: the same with GROUP BY and HAVING in place of WHERE.
    EXPECT_EQ(read.table("MSysQueries")->rows.size(), 2u * 11 + 1);
}

}  // namespace

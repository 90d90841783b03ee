// MySQL view definitions, in the canonical form the server keeps them in, and the Access SQL
// each becomes; then constructs Access's SQL cannot say, each refused by name.
#include "converter/view_translator.hpp"

#include <gtest/gtest.h>

namespace {

// Each case pairs a definition in the server's stored form, which has backquotes, _utf8mb4
// introducers and redundant aliases, with the exact Access text expected. Backquotes become
// brackets, and an alias equal to its column name is dropped. A table qualified by the default
// database loses that prefix, so `sakila`.`city`.`city` becomes [city].[city]. Nested joins keep
// parentheses around every join except the outermost. String literals switch to double quotes, and
// doubled single quotes collapse: 'it''s' becomes "it's".
TEST(ViewTranslator, ViewsBecomeAccessSql) {
    struct {
        const char* mysql;
        // In LIKE patterns, % becomes *, an escaped _ stays as _, and a literal * is bracketed as
        // [*]. ORDER BY an alias is replaced by the expression the alias names, so `category`
        // becomes [c].[name].
        const char* access;
    } cases[] = {
        // Three tables joined, CONCAT of names (null when a part is), IF, a database-qualified table.
        {"select `cu`.`customer_id` AS `ID`,concat(`cu`.`first_name`,_utf8mb4' ',`cu`.`last_name`) AS `name`,"
         "`a`.`address` AS `address`,`sakila`.`city`.`city` AS `city`,if(`cu`.`active`,_utf8mb4'active',_utf8mb4'') "
         "AS `notes` from ((`sakila`.`customer` `cu` join `sakila`.`address` `a` on(`cu`.`address_id` = "
         "`a`.`address_id`)) join `sakila`.`city` on(`a`.`city_id` = `sakila`.`city`.`city_id`))",
         "SELECT [cu].[customer_id] AS [ID], IIf([cu].[first_name] Is Null OR [cu].[last_name] Is Null, Null, "
         "[cu].[first_name] & \" \" & [cu].[last_name]) AS [name], [a].[address], [city].[city], "
         "IIf([cu].[active], \"active\", \"\") AS [notes] FROM ([customer] AS [cu] INNER JOIN [address] AS [a] ON "
         "[cu].[address_id] = [a].[address_id]) INNER JOIN [city] ON [a].[city_id] = [city].[city_id]"},
        // An aggregate over joins, grouped and ordered by it.
        {"select `c`.`name` AS `category`,sum(`p`.`amount`) AS `total_sales` from ((`sakila`.`payment` `p` join "
         "`sakila`.`rental` `r` on(`p`.`rental_id` = `r`.`rental_id`)) left join `sakila`.`category` `c` "
         "on(`r`.`category_id` = `c`.`category_id` and `c`.`name` <> 'x')) group by `c`.`name` having "
         "count(0) > 1 order by sum(`p`.`amount`) desc,`category`",
         "SELECT [c].[name] AS [category], Sum([p].[amount]) AS [total_sales] FROM ([payment] AS [p] INNER JOIN "
         "[rental] AS [r] ON [p].[rental_id] = [r].[rental_id]) LEFT JOIN [category] AS [c] ON [r].[category_id] = "
         "[c].[category_id] AND [c].[name] <> \"x\" GROUP BY [c].[name] HAVING Count(0) > 1 ORDER BY "
         "Sum([p].[amount]) DESC, [c].[name]"},
        // Date arithmetic and functions, LIMIT, IS NULL.
        {"select `r`.`rental_id` AS `rental_id`,`r`.`rental_date` + interval `f`.`rental_duration` day AS `due`,"
         "datediff(`r`.`return_date`,`r`.`rental_date`) AS `days`,`r`.`rental_date` - interval 2 month AS `before`,"
         "date_add(curdate(),interval 1 year) AS `next` from (`rental` `r` join `film` `f` on(`r`.`film_id` = "
         "`f`.`film_id`)) where `r`.`return_date` is null and year(`r`.`rental_date`) >= 2005 limit 10",
         "SELECT TOP 10 [r].[rental_id], DateAdd(\"d\", [f].[rental_duration], [r].[rental_date]) AS [due], "
         "DateDiff(\"d\", [r].[rental_date], [r].[return_date]) AS [days], DateAdd(\"m\", -(2), [r].[rental_date]) AS "
         "[before], DateAdd(\"yyyy\", 1, Date()) AS [next] FROM [rental] AS [r] INNER JOIN [film] AS [f] ON "
         "[r].[film_id] = [f].[film_id] WHERE [r].[return_date] Is Null AND Year([r].[rental_date]) >= 2005"},
        // CASE, IFNULL, COALESCE, LIKE (MySQL's wildcards, Access's own ones bracketed), IN, BETWEEN, NOT.
        {"select distinct `t`.`a` AS `a`,case when `t`.`b` > 1 then 'big' when `t`.`b` = 1 then 'one' else "
         "'it''s' end AS `size`,case `t`.`b` when 1 then 'x' end AS `one`,ifnull(`t`.`c`,0) AS `c`,"
         "coalesce(`t`.`c`,`t`.`b`,-1) AS `d` from `t` where `t`.`name` like 'A\\_%*' and `t`.`b` in (1,2,3) and "
         "`t`.`b` not between 5 and 9 and !(`t`.`c` is not null) and not `t`.`b` <> 4",
         "SELECT DISTINCT [t].[a], Switch([t].[b] > 1, \"big\", [t].[b] = 1, \"one\", True, \"it's\") AS [size], "
         "Switch([t].[b] = 1, \"x\") AS [one], IIf([t].[c] Is Null, 0, [t].[c]) AS [c], IIf([t].[c] Is Null, "
         "IIf([t].[b] Is Null, -1, [t].[b]), [t].[c]) AS [d] FROM [t] WHERE [t].[name] LIKE \"A_*[*]\" AND [t].[b] "
         "IN (1, 2, 3) AND [t].[b] NOT BETWEEN 5 AND 9 AND NOT ([t].[c] Is Not Null) AND NOT [t].[b] <> 4"},
        // String and number functions; arithmetic keeps its parentheses.
        {"select upper(`t`.`a`) AS `u`,substr(`t`.`a`,2,3) AS `s`,locate('x',`t`.`a`) AS `l`,char_length(`t`.`a`) "
         "AS `n`,(`t`.`b` + 1) * 2 AS `m`,`t`.`b` DIV 2 AS `q`,`t`.`b` % 3 AS `r` from `t`",
         "SELECT UCase([t].[a]) AS [u], Mid([t].[a], 2, 3) AS [s], InStr([t].[a], \"x\") AS [l], Len([t].[a]) AS [n], "
         "([t].[b] + 1) * 2 AS [m], [t].[b] \\ 2 AS [q], [t].[b] Mod 3 AS [r] FROM [t]"},
    };
    for (const auto& c : cases) {
        // "sakila" is the default database whose qualifier is dropped. Rows whose tables are
        // unqualified translate the same way without it.
        view_translation t = translate_view(c.mysql, "sakila");
        // A translation that succeeds leaves refused empty, and both fields are checked for every
        // row.
        EXPECT_EQ(t.refused, "") << c.mysql;
        EXPECT_EQ(t.access_sql, c.access) << c.mysql;
    }
}

// The third argument maps each MySQL table name to its Access name. Here "order.lines" becomes
// "order_lines" and any other name is kept.
TEST(ViewTranslator, TablesReadAndRenamed) {
    view_translation t = translate_view(
        "select `o`.`id` AS `id` from (`shop`.`order.lines` `o` join `customers` on(`o`.`c` = `customers`.`id`))",
        "shop", [](const std::string& name) { return name == "order.lines" ? std::string("order_lines") : name; });
    EXPECT_EQ(t.access_sql,
              "SELECT [o].[id] FROM [order_lines] AS [o] INNER JOIN [customers] ON [o].[c] = [customers].[id]");
    // tables lists the original, unmapped names in FROM order, while the SQL uses the mapped ones.
    EXPECT_EQ(t.tables, (std::vector<std::string>{"order.lines", "customers"}));
}

// A refused translation leaves access_sql empty and puts a short name of the construct in refused.
// LIMIT alone becomes TOP, but LIMIT with an offset is refused. A qualifier naming a database
// other than the default is refused, and the message includes that database's name. A column name
// containing a dot is refused because Access would rename it.
TEST(ViewTranslator, WhatAccessCannotSayIsRefusedByName) {
    struct {
        const char* mysql;
        const char* construct;
    } cases[] = {
        {"select `t`.`a` AS `a` from `t` union select `u`.`a` AS `a` from `u`", "UNION"},
        {"select (select max(`u`.`a`) from `u`) AS `x` from `t`", "a subquery"},
        {"select `t`.`a` AS `a` from `t` where `t`.`a` in (select `u`.`a` from `u`)", "a subquery"},
        {"select group_concat(`t`.`a` separator ',') AS `g` from `t`", "the function GROUP_CONCAT"},
        {"select count(distinct `t`.`a`) AS `n` from `t`", "COUNT(DISTINCT ...)"},
        {"select `t`.`a` AS `a` from `t` limit 5,10", "LIMIT with an offset"},
        {"select `o`.`t`.`a` AS `a` from `o`.`t`", "a table of another database (o)"},
        {"select 1 AS `x`", "a SELECT without FROM"},
        {"select `t`.`a.b` AS `ab` from `t`", "the column name a.b that Access renames"},
        {"select `t`.`a` AS `a` from (`t` join `u`)", "a join without ON"},
        {"select round(`t`.`a`,2) AS `r` from `t`", "the function ROUND"},
        {"select `t`.`a` AS `a` from `t` where `t`.`a` regexp 'x'", "REGEXP"},
        {"select `t`.`a` AS `a` from `t` order by 1", "ORDER BY or GROUP BY by position"},
    };
    for (const auto& c : cases) {
        view_translation t = translate_view(c.mysql, "sakila");
        EXPECT_EQ(t.access_sql, "") << c.mysql;
        // Comparing the exact text keeps each row tied to the one construct it contains.
        EXPECT_EQ(t.refused, c.construct) << c.mysql;
    }
}

// view_select_of drops everything up to and including the AS that follows the view's name,
// including the ALGORITHM, DEFINER and SQL SECURITY clauses. A view named `as` does not end the
// prefix early.
TEST(ViewTranslator, SelectOutOfShowCreateView) {
    EXPECT_EQ(view_select_of("CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW "
                             "`as` AS select 1 AS `x` from `t`"),
              "select 1 AS `x` from `t`");
    // A trailing WITH CASCADED CHECK OPTION is removed as well, so the remaining select
    // translates.
    EXPECT_EQ(translate_view(view_select_of("CREATE VIEW `v` AS select `t`.`a` AS `a` from `t` WITH CASCADED CHECK "
                                            "OPTION"),
                             "d")
                  .access_sql,
              "SELECT [t].[a] FROM [t]");
}

}  // namespace

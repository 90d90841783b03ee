// The translation of a MySQL view into Access's SQL, so that the view can become a saved query
// of the same name. It parses the SELECT that the server keeps for the view (its canonical
// form, as SHOW CREATE VIEW prints it: back-quoted names, database-qualified tables, charset
// introducers) into a small tree and writes that tree in Access's SQL: bracketed names, nested
// joins, IIf/Switch for IF/IFNULL/COALESCE/CASE, & for CONCAT, Access's date and string
// functions, TOP n for LIMIT n. Anything it does not know (subqueries, UNION, GROUP_CONCAT, a
// function without an Access equivalent that returns the same values) refuses the view with
// the construct's name; such a view stays a table holding its rows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct view_translation {
    std::string access_sql;           // empty when refused
    std::string refused;              // the construct Access's SQL cannot say, when refused
    std::vector<std::string> tables;  // the tables and views the query reads, as the source names them
};

// The SELECT of a view out of SHOW CREATE VIEW's text (what follows "VIEW `name` AS").
std::string view_select_of(std::string_view create_view);

// database: the view's own database (names qualified by it lose the qualifier; another
// database's tables are refused). table_name: the name each table got in the destination.
view_translation translate_view(std::string_view select, std::string_view database,
                                const std::function<std::string(const std::string&)>& table_name = nullptr);

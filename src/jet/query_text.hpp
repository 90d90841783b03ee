// Access's SQL of a select query taken apart into the clauses a saved query is stored by
// (saved_query.hpp), as Jet does when a query definition is given its SQL. Expressions are kept
// as they are written; only the clause structure is read: the select list with its aliases,
// the FROM clause's tables and nested joins, WHERE, GROUP BY, HAVING and ORDER BY.
#pragma once

#include <string_view>

#include "jet/saved_query.hpp"

namespace jet {

// Throws jet_error query_syntax (naming the part it could not read) for text that is not one
// SELECT of that shape: UNION, subqueries in FROM, TRANSFORM, PARAMETERS, action queries.
query_def parse_select_sql(std::string_view sql);

}  // namespace jet

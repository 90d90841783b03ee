// A user's row condition for a table ("where.TABLE=" in a profile): a MySQL expression the
// reader appends to its statements as WHERE (condition). The server judges the expression; this
// check only keeps it inside its parentheses, so that it cannot end the statement, comment out
// the rest of it or close the parenthesis early and change what the statement is.
#pragma once

#include <string>
#include <string_view>

// Raises tk_exception naming the table when the condition has parentheses that do not pair,
// a quote that does not end, a ";" or a comment opener ("#", "/*", "-- ") outside quotes.
void sql_check_row_condition(std::string_view condition, const std::string& table);

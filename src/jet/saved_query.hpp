// Saved select queries, stored as Access stores them. One query is:
//   - one MSysObjects row: Id a synthetic number (0x80000000 up), ParentId the Tables
//     container, Name, Type 5, Flags 0 (a select query), Owner the database owner; and the
//     MSysACEs rows a new table gets;
//   - MSysQueries rows, all with ObjectId = that Id, one per part of a clause. Order is a
//     4-byte big-endian count from 1 within each Attribute; unused columns are null.
//       Attribute  part          Name1          Name2       Expression   Flag
//       0          start                                                 0
//       1          query type                                            1 (select)
//       3          predicate     TOP's count                             query_predicate bits
//       5          table         table name     its alias
//       6          column        its alias                  expression   0
//       7          join          left table     right table ON condition  query_join_kind
//       8          WHERE                                    condition
//       9          GROUP BY                                 expression   0
//       10         HAVING                                   condition
//       11         ORDER BY      "D" descending             expression
//       255        end
//     A table that takes part in a join has its table row as well; the join rows say how
//     the FROM clause nests them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

struct database_state;
class table;

namespace query_attribute {
inline constexpr int start = 0, type = 1, predicate = 3, table = 5, column = 6, join = 7, where = 8, group_by = 9,
                     having = 10, order_by = 11, end = 255;
}

// Attribute 1's Flag.
inline constexpr int16_t select_query_type = 1;
// Attribute 3's Flag bits.
namespace query_predicate {
inline constexpr int16_t distinct = 0x02, top = 0x10;
}
// MSysObjects Type of a query.
inline constexpr int16_t query_object_type = 5;

enum class query_join_kind : int16_t { inner = 1, left = 2, right = 3 };

struct query_table {
    std::string name;
    std::string alias;  // empty: none
    bool operator==(const query_table&) const = default;
};
struct query_column {
    std::string expression;
    std::string alias;  // empty: none
    bool operator==(const query_column&) const = default;
};
struct query_join {
    std::string left, right;  // the table (or alias) on each side that the condition names
    std::string condition;
    query_join_kind kind = query_join_kind::inner;
    bool operator==(const query_join&) const = default;
};
struct query_order {
    std::string expression;
    bool descending = false;
    bool operator==(const query_order&) const = default;
};

// A select query by its clauses, expressions in Access's SQL.
struct query_def {
    std::string name;
    int16_t type = select_query_type;  // other kinds are read, never written
    bool distinct = false;
    std::uint32_t top = 0;  // 0: every row
    std::vector<query_table> tables;
    std::vector<query_column> columns;
    std::vector<query_join> joins;  // in the order the FROM clause nests them
    std::string where;
    std::vector<std::string> group_by;
    std::string having;
    std::vector<query_order> order_by;
    bool operator==(const query_def&) const = default;
};

// Adds the query to a database created in this session. Throws jet_error: invalid_name,
// object_exists (a table or query of that name), read_only, invalid_operation (no table or
// no column).
void add_query(database_state& db, const query_def& def);

// The queries of the catalog, in catalog order, with their clauses.
std::vector<query_def> read_queries(const table& msys_objects, const table& msys_queries);

// The query's SQL as Access writes it on one line: SELECT ... FROM ... [WHERE ...] [GROUP BY
// ...] [HAVING ...] [ORDER BY ...]; joined tables are nested in join order:
// (a INNER JOIN b ON c1) LEFT JOIN c ON c2.
std::string query_sql(const query_def& def);

}  // namespace jet

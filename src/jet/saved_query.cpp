/*
 * Stores select queries in the system catalog, reads them back, and renders them as SQL text.
 * add_query writes one MSysQueries row per query part through query_rows: start, type, predicate,
 * tables, columns, joins, clauses, end. It then writes an MSysObjects row and ACE rows that share
 * the same id. read_queries links MSysObjects query rows to their MSysQueries rows by object id,
 * sorts the parts by attribute and Order, and rebuilds each query_def. query_sql turns such a
 * definition into a SELECT statement, folding the join rows into a nested FROM clause.
 */
#include "jet/saved_query.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>

#include "jet/jet_errors.hpp"
#include "jet/system_catalog.hpp"
#include "jet/table_state.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

namespace {

// MSysQueries column positions (msys_queries_def).
namespace query_col {
// Slot indexes into an MSysQueries row. count is the row vector's length, so slot 7 exists but
// nothing in this file sets it.
inline constexpr std::size_t object_id = 0, attribute = 1, order = 2, name1 = 3, name2 = 4, expression = 5, flag = 6,
                             count = 8;
}

// MSysObjects Flags of a select query.
inline constexpr int32_t select_object_flags = 0;

// Encodes an Order value most significant byte first, so 1 becomes {0, 0, 0, 1} and bytewise
// comparison follows numeric order.
std::array<uint8_t, 4> order_bytes(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// Reverses order_bytes. An Order value of any length other than four, including empty, is refused
// as an unrecognized MSysQueries format.
uint32_t order_of(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 4) throw jet_error(jet_error_code::unrecognized_format, "MSysQueries");
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Appends the rows of one query, counting Order within each attribute.
class query_rows {
public:
    query_rows(table& queries, int32_t object_id) : queries_(queries), object_id_(object_id) {}

    // Empty strings and an absent flag leave their slots unset, so an empty name or expression is
    // stored the same way as a missing one.
    void add(int attribute, std::string_view name1 = {}, std::string_view name2 = {}, std::string_view expression = {},
             std::optional<int16_t> flag = {}) {
        // counts_ starts each attribute at zero, so the first row of every attribute gets Order 1,
        // the next 2, and so on; Order counts separately per attribute.
        const auto order = order_bytes(++counts_[attribute]);
        std::vector<value_ref> row(query_col::count);
        row[query_col::object_id] = value_ref::of_int(object_id_);
        row[query_col::attribute] = value_ref::of_int(attribute);
        row[query_col::order] = value_ref::of_binary(order);
        if (!name1.empty()) row[query_col::name1] = value_ref::of_text(name1);
        if (!name2.empty()) row[query_col::name2] = value_ref::of_text(name2);
        if (!expression.empty()) row[query_col::expression] = value_ref::of_text(expression);
        if (flag) row[query_col::flag] = value_ref::of_int(*flag);
        queries_.append(row);
    }

private:
    table& queries_;
    int32_t object_id_;
    std::map<int, uint32_t> counts_;
};

// Wraps a name in square brackets as it stands, e.g. Orders becomes [Orders].
std::string bracketed(const std::string& name) {
    std::string out = "[";
    out += name;
    return out + "]";
}

// Gives "[name]" or "[name] AS [alias]", e.g. "[Orders] AS [o]".
std::string table_text(const query_table& t) {
    return t.alias.empty() ? bracketed(t.name) : bracketed(t.name) + " AS " + bracketed(t.alias);
}

// Any kind other than left or right, inner included, is written as an inner join.
const char* join_word(query_join_kind kind) {
    switch (kind) {
    case query_join_kind::left: return " LEFT JOIN ";
    case query_join_kind::right: return " RIGHT JOIN ";
    default: return " INNER JOIN ";
    }
}

// A table with an alias is matched only by its alias and one without by its name, ignoring case.
bool names_table(const query_table& t, const std::string& name) {
    return tk_equal_nocase(t.alias.empty() ? t.name : t.alias, name);
}

}  // namespace

// Every check runs before the first append, so a refused definition writes nothing. Rows then go
// to MSysQueries, MSysObjects and the ACE table in that order.
void add_query(database_state& db, const query_def& def) {
    if (!db.open) throw jet_error(jet_error_code::database_closed);
    if (!db.created || db.read_only) throw jet_error(jet_error_code::read_only);
    check_object_name(def.name);
    // Only select queries with at least one table and one column are accepted.
    if (def.type != select_query_type || def.tables.empty() || def.columns.empty())
        throw jet_error(jet_error_code::invalid_operation, def.name);
    // The name must be unique, ignoring case, both among the objects in db.infos and among the
    // queries already stored in MSysQueries.
    for (const table_info& info : db.infos)
        if (tk_equal_nocase(info.name, def.name)) throw jet_error(jet_error_code::object_exists, def.name);
    table* queries = nullptr;
    for (const auto& t : db.tables)
        if (t && t->name() == "MSysQueries") queries = t.get();
    if (!queries) throw jet_error(jet_error_code::object_not_found, "MSysQueries");
    for (const query_def& existing : read_queries(*db.objects, *queries))
        if (tk_equal_nocase(existing.name, def.name)) throw jet_error(jet_error_code::object_exists, def.name);

    // This one id ties together the MSysQueries rows, the MSysObjects row and the ACE rows.
    const uint32_t id = db.next_synthetic_id++;
    query_rows rows(*queries, int32_t(id));
    rows.add(query_attribute::start, {}, {}, {}, int16_t(0));
    rows.add(query_attribute::type, {}, {}, {}, select_query_type);
    // Predicate flags combine. For example, DISTINCT TOP 10 stores flag distinct|top with "10" in
    // Name1; without TOP, Name1 stays unset.
    int16_t predicate = def.distinct ? query_predicate::distinct : 0;
    const std::string top = def.top ? std::to_string(def.top) : std::string();
    if (def.top) predicate |= query_predicate::top;
    rows.add(query_attribute::predicate, top, {}, {}, predicate);
    // Table rows keep the name in Name1 and the alias in Name2, with no flag. Column rows put the
    // alias in Name1 and the expression in Expression.
    for (const query_table& t : def.tables) rows.add(query_attribute::table, t.name, t.alias);
    for (const query_column& c : def.columns) rows.add(query_attribute::column, c.alias, {}, c.expression, int16_t(0));
    // Each join row keeps its left and right table names, its condition, and its kind as the flag.
    for (const query_join& j : def.joins)
        rows.add(query_attribute::join, j.left, j.right, j.condition, static_cast<int16_t>(j.kind));
    if (!def.where.empty()) rows.add(query_attribute::where, {}, {}, def.where);
    for (const std::string& g : def.group_by) rows.add(query_attribute::group_by, {}, {}, g, int16_t(0));
    if (!def.having.empty()) rows.add(query_attribute::having, {}, {}, def.having);
    // Descending order is marked by "D" in Name1; ascending leaves Name1 unset.
    for (const query_order& o : def.order_by)
        rows.add(query_attribute::order_by, o.descending ? "D" : "", {}, o.expression);
    rows.add(query_attribute::end);

    // Both dates take the same moment, so creation and update times match.
    const double now = ole_now();
    std::vector<value_ref> object(catalog_col::count);
    object[catalog_col::id] = value_ref::of_int(int32_t(id));
    object[catalog_col::parent_id] = value_ref::of_int(int32_t(tables_container_id));
    object[catalog_col::name] = value_ref::of_text(def.name);
    object[catalog_col::type] = value_ref::of_int(query_object_type);
    object[catalog_col::date_create] = value_ref::of_date(now);
    object[catalog_col::date_update] = value_ref::of_date(now);
    object[catalog_col::owner] = value_ref::of_binary(owner_sid(db.header.format));
    object[catalog_col::flags] = value_ref::of_int(select_object_flags);
    db.objects->append(object);
    // Writes one ACE row for each entry new_table_ace_rows gives for this id, holding its object
    // id, sid, acm and inheritable values.
    for (const auto& a : new_table_ace_rows(db.header.format, id)) {
        value_ref ace[4] = {value_ref::of_int(int32_t(a.object_id)), value_ref::of_binary(a.sid),
                            value_ref::of_int(a.acm), value_ref::of_bool(a.inheritable)};
        db.aces->append(ace);
    }
}

// Returns one query_def per MSysObjects row of query type, in the order those rows are read, each
// named from that row.
std::vector<query_def> read_queries(const table& msys_objects, const table& msys_queries) {
    std::vector<query_def> out;
    std::map<int64_t, std::size_t> by_id;
    auto objects = msys_objects.rows();
    while (objects.next()) {
        const auto& row = objects.row();
        // Rows with a null Type are skipped as not queries.
        if (row[catalog_col::type].is_null() || row[catalog_col::type].i != query_object_type) continue;
        // by_id maps an object id to its entry in out. With a repeated id, only the first entry
        // receives parts.
        by_id.emplace(row[catalog_col::id].i, out.size());
        out.push_back({});
        out.back().name = row[catalog_col::name].text;
        out.back().type = 0;
    }
    // This check runs after the object scan. MSysQueries must have at least count columns, with
    // Attribute and Expression at their expected positions, or the whole read fails.
    const auto& columns = msys_queries.def().columns;
    if (columns.size() < query_col::count || columns[query_col::attribute].name != "Attribute" ||
        columns[query_col::expression].name != "Expression")
        throw jet_error(jet_error_code::unrecognized_format, "MSysQueries");

    struct part {
        int attribute;
        uint32_t order;
        std::string name1, name2, expression;
        int64_t flag;
    };
    std::map<std::size_t, std::vector<part>> parts;
    auto cursor = msys_queries.rows();
    while (cursor.next()) {
        const auto& row = cursor.row();
        // Rows whose object id belongs to no query are ignored, and a null flag reads as 0.
        auto it = by_id.find(row[query_col::object_id].i);
        if (it == by_id.end()) continue;
        parts[it->second].push_back({int(row[query_col::attribute].i), order_of(row[query_col::order].bytes),
                                     row[query_col::name1].text, row[query_col::name2].text,
                                     row[query_col::expression].text,
                                     row[query_col::flag].is_null() ? 0 : row[query_col::flag].i});
    }
    for (auto& [index, rows] : parts) {
        // Sorting by attribute number and then Order restores the sequence add_query wrote, so
        // tables, columns, joins and sort keys come back in their written order.
        std::sort(rows.begin(), rows.end(), [](const part& a, const part& b) {
            return a.attribute != b.attribute ? a.attribute < b.attribute : a.order < b.order;
        });
        query_def& q = out[index];
        for (const part& p : rows) {
            switch (p.attribute) {
            // type starts at 0 and takes the Type row's flag. Start, End and unknown attributes
            // fall to the default case and are ignored.
            case query_attribute::type: q.type = int16_t(p.flag); break;
            case query_attribute::predicate:
                q.distinct = (p.flag & query_predicate::distinct) != 0;
                // TOP is parsed from Name1 only when the top bit is set. Text that is not a number
                // gives 0, which reads as no TOP.
                if (p.flag & query_predicate::top) q.top = uint32_t(std::strtoul(p.name1.c_str(), nullptr, 10));
                break;
            case query_attribute::table: q.tables.push_back({p.name1, p.name2}); break;
            case query_attribute::column: q.columns.push_back({p.expression, p.name1}); break;
            case query_attribute::join:
                q.joins.push_back({p.name1, p.name2, p.expression, static_cast<query_join_kind>(p.flag)});
                break;
            // Where and Having keep the last row of their attribute if several exist.
            case query_attribute::where: q.where = p.expression; break;
            case query_attribute::group_by: q.group_by.push_back(p.expression); break;
            case query_attribute::having: q.having = p.expression; break;
            case query_attribute::order_by: q.order_by.push_back({p.expression, p.name1 == "D"}); break;
            default: break;
            }
        }
    }
    return out;
}

// Builds SELECT [DISTINCT] [TOP n] columns FROM ..., adding WHERE, GROUP BY, HAVING and ORDER BY
// only when present. Expressions are copied verbatim; only names and aliases get brackets.
std::string query_sql(const query_def& def) {
    std::string sql = "SELECT ";
    if (def.distinct) sql += "DISTINCT ";
    if (def.top) sql += "TOP " + std::to_string(def.top) + " ";
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += def.columns[i].expression;
        if (!def.columns[i].alias.empty()) sql += " AS " + bracketed(def.columns[i].alias);
    }
    // Tables outside every join first, then the joins nested in their order.
    std::vector<bool> joined(def.tables.size(), false);
    // Returns def.tables.size() when no table answers to the name.
    auto find = [&](const std::string& name) -> std::size_t {
        for (std::size_t i = 0; i < def.tables.size(); ++i)
            if (names_table(def.tables[i], name)) return i;
        return def.tables.size();
    };
    // Join rows of the same pair of tables are one join whose conditions all hold.
    struct join_step {
        std::string right;
        query_join_kind kind;
        std::string condition;
    };
    std::string first;
    std::vector<join_step> steps;
    for (const query_join& j : def.joins) {
        const std::size_t left = find(j.left), right = find(j.right);
        // A name that matches no table is written bracketed as it stands. A matched table is
        // marked joined, so it is left out of the comma list.
        auto text_of = [&](std::size_t at, const std::string& name) {
            if (at == def.tables.size()) return bracketed(name);
            joined[at] = true;
            return table_text(def.tables[at]);
        };
        // Only the first join's left table opens the chain; each later join attaches by its right
        // table.
        if (steps.empty()) first = text_of(left, j.left);
        const std::string right_text = text_of(right, j.right);
        // Steps merge when their right table text matches. For example, two joins to [B] with
        // conditions a and b become one step ON a AND b, keeping the first join's kind.
        auto same = std::find_if(steps.begin(), steps.end(), [&](const join_step& s) { return s.right == right_text; });
        if (same != steps.end()) same->condition += " AND " + j.condition;
        else steps.push_back({right_text, j.kind, j.condition});
    }
    std::string joins = first;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Each further step wraps the chain so far in parentheses. For example, first [A] with
        // steps B (inner, c1) and C (left, c2) gives ([A] INNER JOIN [B] ON c1) LEFT JOIN [C] ON
        // c2.
        if (i) joins = "(" + joins + ")";
        joins += join_word(steps[i].kind) + steps[i].right + " ON " + steps[i].condition;
    }
    std::string from;
    // Tables named in no join come first, comma-separated, in their definition order.
    for (std::size_t i = 0; i < def.tables.size(); ++i) {
        if (joined[i]) continue;
        if (!from.empty()) from += ", ";
        from += table_text(def.tables[i]);
    }
    // The join chain follows the plain tables after a comma, or stands alone when every table is
    // joined.
    if (!joins.empty()) from += (from.empty() ? "" : ", ") + joins;
    sql += " FROM " + from;
    if (!def.where.empty()) sql += " WHERE " + def.where;
    // Keys follow a single keyword and are separated by commas, e.g. " GROUP BY a, b".
    for (std::size_t i = 0; i < def.group_by.size(); ++i) sql += (i ? ", " : " GROUP BY ") + def.group_by[i];
    if (!def.having.empty()) sql += " HAVING " + def.having;
    for (std::size_t i = 0; i < def.order_by.size(); ++i) {
        sql += (i ? ", " : " ORDER BY ") + def.order_by[i].expression;
        if (def.order_by[i].descending) sql += " DESC";
    }
    return sql;
}

}  // namespace jet

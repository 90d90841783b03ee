#include "udb/udb_mysql_reserved_words.hpp"

// Kept in this order: the validators compare against them in list order.
// clang-format off
const char* const udb_mysql_reserved_words[] = {
    "add", "all", "alter", "and", "as", "asc", "between", "bigint", "binary", "blob", "both", "by",
    "cascade", "case", "char", "character", "change", "column", "columns", "constraint", "create",
    "cross", "current_date", "current_time", "current_timestamp", "database", "databases",
    "day_hour", "day_minute", "day_second", "dec", "decimal", "default", "delayed", "delete",
    "desc", "describe", "distinct", "distinctrow", "double", "drop", "else", "escaped", "enclosed",
    "explain", "exists", "fields", "float", "float4", "float8", "foreign", "from", "for", "grant",
    "group", "having", "high_priority", "hour_minute", "hour_second", "ignore", "in", "index",
    "infile", "inner", "insert", "insert_id", "int", "int1", "int2", "int3", "int4", "int8",
    "integer", "interval", "into", "if", "is", "join", "key", "keys", "kill", "last_insert_id",
    "leading", "left", "like", "lines", "limit", "load", "lock", "long", "longblob", "longtext",
    "low_priority", "match", "mediumblob", "mediumtext", "mediumint", "middleint", "minute_second",
    "natural", "numeric", "not", "null", "on", "optimize", "option", "optionally", "or", "order",
    "outer", "outfile", "partial", "precision", "primary", "procedure", "privileges", "read",
    "real", "regexp", "rename", "replace", "restrict", "returns", "revoke", "rlike", "select",
    "set", "show", "smallint", "soname", "sql_big_tables", "sql_big_selects",
    "sql_low_priority_updates", "sql_log_off", "sql_log_update", "sql_select_limit",
    "sql_small_result", "sql_big_result", "sql_warnings", "straight_join", "starting", "table",
    "tables", "terminated", "then", "tinyblob", "tinytext", "tinyint", "trailing", "to", "usage",
    "use", "using", "unique", "unlock", "unsigned", "update", "values", "varchar", "varying",
    "varbinary", "with", "write", "when", "where", "year_month", "zerofill",
    "",
};
// clang-format on

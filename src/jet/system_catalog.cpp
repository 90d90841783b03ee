/*
 * Defines the schema of every system table a new database gets, the catalog and permission rows
 * that describe them, and the current time as an OLE date. The table definitions are plain data
 * built from `col`. The row builders take the table-definition pages that the caller allocated for
 * the four system tables and use them as object Ids. They pick the security identifiers through
 * `sids_of`, so one `jet_format` decides the identifiers of every row. The spans they return point
 * into namespace-scope constant arrays, so they stay valid after the call.
 */
#include "jet/system_catalog.hpp"

#include <ctime>

namespace jet {

namespace {

// The security identifiers of one engine template: the database owner, the engine (owner XOR
// 01 02), the users (inherit full table rights; owner XOR 01 00) and the admins (owner XOR
// 01 05). The Jet 4 engine's, and those every Access 2007+ file carries.
struct sid_set {
    uint8_t owner[2];
    uint8_t engine[2];
    uint8_t users[2];
    uint8_t admins[2];
};
constexpr sid_set jet4_sids = {{0x64, 0x8B}, {0x65, 0x89}, {0x65, 0x8B}, {0x65, 0x8E}};
constexpr sid_set ace_sids = {{0x43, 0x5B}, {0x42, 0x59}, {0x42, 0x5B}, {0x42, 0x5E}};

// Jet 4 gets its own set; every other format falls through to the Access 2007+ set.
const sid_set& sids_of(jet_format format) { return format == jet_format::jet4 ? jet4_sids : ace_sids; }

// Every system column is built with compressed_unicode off; a size of 0 leaves the width to the
// column type.
column_def col(const char* name, column_type type, uint16_t size = 0) {
    column_def c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.compressed_unicode = false;
    return c;
}

}  // namespace

table_def msys_objects_def() {
    table_def t;
    t.name = "MSysObjects";
    t.columns = {col("Id", column_type::long_integer),
                 col("ParentId", column_type::long_integer),
                 col("Name", column_type::text, 510),
                 col("Type", column_type::integer),
                 col("DateCreate", column_type::date_time),
                 col("DateUpdate", column_type::date_time),
                 col("Owner", column_type::binary, 510),
                 col("Flags", column_type::long_integer),
                 col("Database", column_type::memo),
                 col("Connect", column_type::memo),
                 col("ForeignName", column_type::text, 510),
                 col("RmtInfoShort", column_type::binary, 510),
                 col("RmtInfoLong", column_type::ole),
                 col("Lv", column_type::ole),
                 col("LvProp", column_type::ole),
                 col("LvModule", column_type::ole),
                 col("LvExtra", column_type::ole)};
    // ParentIdName is keyed on ParentId then Name (column positions 1 and 2); Id is keyed on
    // column 0.
    index_def parent_name{"ParentIdName", {{1, true}, {2, true}}, false, true, false, false};
    index_def id{"Id", {{0, true}}, true, true, false, false};
    t.indexes = {parent_name, id};
    return t;
}

table_def msys_aces_def() {
    table_def t;
    t.name = "MSysACEs";
    t.columns = {col("ObjectId", column_type::long_integer), col("SID", column_type::binary, 510),
                 col("ACM", column_type::long_integer), col("FInheritable", column_type::boolean)};
    t.indexes = {index_def{"ObjectId", {{0, true}}, false, false, false, true}};
    return t;
}

// Order is binary so its 4-byte big-endian counts sort bytewise within each ObjectId and
// Attribute, which is how the one index here orders a query's rows.
table_def msys_queries_def() {
    table_def t;
    t.name = "MSysQueries";
    t.columns = {col("ObjectId", column_type::long_integer), col("Attribute", column_type::byte),
                 col("Order", column_type::binary, 510),     col("Name1", column_type::text, 510),
                 col("Name2", column_type::text, 510),       col("Expression", column_type::memo),
                 col("Flag", column_type::integer),          col("LvExtra", column_type::long_integer)};
    t.indexes = {index_def{"ObjectIdAttribute", {{0, true}, {1, true}, {2, true}}, true, true, false, false}};
    return t;
}

table_def msys_relationships_def() {
    table_def t;
    t.name = "MSysRelationships";
    t.columns = {col("szRelationship", column_type::text, 510),     col("grbit", column_type::long_integer),
                 col("ccolumn", column_type::long_integer),         col("icolumn", column_type::long_integer),
                 col("szObject", column_type::text, 510),           col("szColumn", column_type::text, 510),
                 col("szReferencedObject", column_type::text, 510), col("szReferencedColumn", column_type::text, 510)};
    t.indexes = {index_def{"szRelationship", {{0, true}}, false, false, true, false},
                 index_def{"szObject", {{4, true}}, false, false, true, false},
                 index_def{"szReferencedObject", {{6, true}}, false, false, true, false}};
    return t;
}

table_def msys_complex_columns_def() {
    table_def t;
    t.name = "MSysComplexColumns";
    t.columns = {col("ColumnName", column_type::text, 510), col("ComplexTypeObjectID", column_type::long_integer),
                 col("FlatTableID", column_type::long_integer), col("ConceptualTableID", column_type::long_integer),
                 col("ComplexID", column_type::long_integer)};
    // ComplexID (position 4) is the auto-number column that IdxID indexes.
    t.columns[4].auto_number = true;
    t.indexes = {index_def{"IdxID", {{4, true}}, true, true, true, true},
                 index_def{"IdxConceptualTableID", {{3, true}}, false, false, true, true},
                 index_def{"IdxFlatTableID", {{2, true}}, false, false, true, true}};
    return t;
}

// Returns nine definitions: eight one-column tables, each named "MSysComplexType_" plus its type
// and holding a single Value column, then the six-column Attachment table. None of them has an
// index.
std::vector<table_def> msys_complex_type_defs() {
    auto value_table = [](const char* type_name, column_def value) {
        table_def t;
        t.name = std::string("MSysComplexType_") + type_name;
        t.columns = {std::move(value)};
        return t;
    };
    // The Decimal template's Value is numeric with precision 18 and scale 0.
    column_def decimal = col("Value", column_type::numeric);
    decimal.precision = 18;
    decimal.scale = 0;
    std::vector<table_def> defs = {
        value_table("UnsignedByte", col("Value", column_type::byte)),
        value_table("Short", col("Value", column_type::integer)),
        value_table("Long", col("Value", column_type::long_integer)),
        value_table("IEEESingle", col("Value", column_type::single)),
        value_table("IEEEDouble", col("Value", column_type::double_float)),
        value_table("GUID", col("Value", column_type::guid)),
        value_table("Decimal", decimal),
        value_table("Text", col("Value", column_type::text, 510)),
    };
    table_def attachment;
    attachment.name = "MSysComplexType_Attachment";
    attachment.columns = {col("FileURL", column_type::memo),
                          col("FileName", column_type::text, 510),
                          col("FileType", column_type::text, 510),
                          col("FileData", column_type::ole),
                          col("FileTimeStamp", column_type::date_time),
                          col("FileFlags", column_type::long_integer)};
    defs.push_back(std::move(attachment));
    return defs;
}

// Containers and the four system tables are engine-owned; MSysDb is the only row owned by the
// database owner. The container and MSysDb Ids are fixed constants, while the system tables' Ids
// are the pages passed in.
std::vector<catalog_row> new_catalog_rows(uint32_t objects, uint32_t aces, uint32_t queries, uint32_t relationships) {
    return {
        {tables_container_id, catalog_root_id, "Tables", catalog_type::container, system_object_flag, true},
        {databases_container_id, catalog_root_id, "Databases", catalog_type::container, system_object_flag, true},
        {relationships_container_id, catalog_root_id, "Relationships", catalog_type::container, system_object_flag,
         true},
        {msysdb_id, databases_container_id, "MSysDb", catalog_type::database, system_object_flag, false},
        {objects, tables_container_id, "MSysObjects", catalog_type::table, system_object_flag, true},
        {aces, tables_container_id, "MSysACEs", catalog_type::table, system_object_flag, true},
        {queries, tables_container_id, "MSysQueries", catalog_type::table, system_object_flag, true},
        {relationships, tables_container_id, "MSysRelationships", catalog_type::table, system_object_flag, true},
    };
}

// Uses only the owner, users and admins identifiers; the engine identifier never appears in a
// permission row. The inheritable rows are the ones on the Tables and Relationships containers.
std::vector<ace_row> new_ace_rows(jet_format format, uint32_t objects, uint32_t aces, uint32_t queries,
                                  uint32_t relationships) {
    const sid_set& sids = sids_of(format);
    const std::span<const uint8_t> a(sids.owner), b(sids.users), c(sids.admins);
    return {
        {objects, a, 393216, false},
        {aces, a, 393216, false},
        {queries, a, 393216, false},
        {relationships, a, 917504, false},
        {tables_container_id, c, 983294, true},
        {tables_container_id, a, 393217, false},
        {relationships_container_id, c, 983294, true},
        {relationships_container_id, a, 393217, false},
        {databases_container_id, a, 393216, false},
        {msysdb_id, a, 393230, false},
        {msysdb_id, b, 14, false},
        {queries, b, 20, false},
        {relationships, b, 20, false},
        {objects, b, 20, false},
        {tables_container_id, b, 1048319, true},
        {relationships_container_id, b, 1048575, true},
    };
}

// Gives the owner and the users the same rights value on the new table.
std::vector<ace_row> new_table_ace_rows(jet_format format, uint32_t table_id) {
    const sid_set& sids = sids_of(format);
    return {{table_id, std::span<const uint8_t>(sids.owner), 1048319, false},
            {table_id, std::span<const uint8_t>(sids.users), 1048319, false}};
}

std::vector<ace_row> new_relationship_ace_rows(jet_format format, uint32_t relationship_id) {
    const sid_set& sids = sids_of(format);
    return {{relationship_id, std::span<const uint8_t>(sids.owner), 983294, false},
            {relationship_id, std::span<const uint8_t>(sids.users), 1048575, false}};
}

std::span<const uint8_t> owner_sid(jet_format format) { return sids_of(format).owner; }
std::span<const uint8_t> engine_sid(jet_format format) { return sids_of(format).engine; }

// The result counts whole days since the OLE epoch, with the local time of day as the fraction;
// for example 12:00:00 adds 43200 / 86400 = 0.5. localtime_r is the POSIX call.
double ole_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Days from 1899-12-30 to the civil date (proleptic Gregorian).
    auto days_from_civil = [](int64_t y, unsigned m, unsigned d) {
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = unsigned(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + int64_t(doe) - 719468;
    };
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so adding it moves the count to
    // the OLE epoch.
    int64_t days = days_from_civil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) + 25569;
    return double(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

}  // namespace jet

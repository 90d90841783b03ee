// udb_database: one database of an engine: its name, open mode and table names. Engines derive
// their databases from it; record sets it hands out belong to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "udb/udb_foreign_key.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_names_map.hpp"
#include "udb/udb_recordset.hpp"
#include "udb/udb_schema.hpp"

// Open-mode bits.
inline constexpr std::uint32_t udb_mode_read_only = 1;
inline constexpr std::uint32_t udb_mode_read_write = 2;
inline constexpr std::uint32_t udb_mode_open_existing_table = 8;  // create_table opens a table already there
inline constexpr std::uint32_t udb_mode_exclusive = 16;
// get_table: the destination keeps 64-bit integers, so a 64-bit integer column may be read as
// one (VT_I8) rather than as exact decimals.
inline constexpr std::uint32_t udb_mode_int64_values = 32;
// get_table: the destination keeps exact dates (years 1 to 9999, fractions of a second; see
// udb_field::scale), so a column whose values need them may be read as one.
inline constexpr std::uint32_t udb_mode_exact_dates = 64;

// What create_relationship wrote.
enum class udb_relation_outcome {
    enforced,    // the engine keeps referencing rows valid
    unenforced,  // recorded for joins and lookups only
};

class udb_database {
public:
    virtual ~udb_database();
    udb_database(const udb_database&) = delete;
    udb_database& operator=(const udb_database&) = delete;

    // A new table built from a source table's column descriptions and indexes.
    virtual std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& columns,
                                                        const udb_indexes& indexes) = 0;
    // Removes the name from the table list (assertion report udb_db 37 when it is not there);
    // engines that can drop the table itself do that too.
    virtual bool delete_tab(const std::string& name);
    virtual std::unique_ptr<udb_recordset> get_table(const std::string& name, std::uint32_t mode) = 0;
    // The result of a statement; engines without statements keep this assertion report (udb_db 60).
    virtual std::unique_ptr<udb_recordset> query(const std::string& statement);

    // The foreign keys of this database's tables, ordered by referencing table, key name and
    // column position (a key to another database's table names that database); engines
    // without foreign keys list none.
    virtual std::vector<udb_foreign_key> foreign_keys();
    // Whether some referencing row of the key has no referenced row (rows with a null in a
    // key column are not checked, as SQL does not check them). Engines that cannot tell say
    // true, so that nothing is enforced on a guess.
    virtual bool has_orphans(const udb_foreign_key& key);
    // Creates the key between two tables created here as this engine's relationship, enforced
    // when asked and possible. The key names the source's tables and columns: table_names maps
    // them to the names the tables got here, the engine maps the columns it renamed itself.
    // Engines that hold no relationships keep this assertion report (udb_db 84).
    virtual udb_relation_outcome create_relationship(const udb_foreign_key& key, const t_names_map& table_names,
                                                     bool enforced);
    // The one-to-one keys this engine adds of its own: a table it stores as several tables
    // (parts) needs them to join its parts row for row. They name the tables as they are
    // called here and the columns as the source calls them; none by default.
    virtual std::vector<udb_foreign_key> part_links() const;
    // Saves a select query under the name, its SQL in this engine's dialect. Engines without
    // saved queries raise tk_exception.
    virtual void create_query(const std::string& name, const std::string& sql);

    // Ends the work on the database, writing what the engine still holds, and raises what goes
    // wrong (a full disk while the file is finished); the destructor closes too but cannot
    // report. Nothing to do by default.
    virtual void close();

    // Whether the table list holds the name (case ignored).
    bool is_table_exist(const std::string& name) const;

    std::uint32_t mode() const { return mode_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& tables() const { return tables_; }

protected:
    udb_database(std::string name, std::uint32_t mode);

    std::uint32_t mode_;
    std::string name_;
    std::vector<std::string> tables_;  // as the engine listed them, then in order of creation
};

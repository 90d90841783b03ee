#include "dao/dao_database.hpp"

#include "dao/dao_call.hpp"
#include "dao/dao_indexes_initializer.hpp"
#include "dao/dao_recordset.hpp"
#include "dao/dao_relation_builder.hpp"
#include "dao/dao_schema_initializer.hpp"
#include "dao/dao_table_parts.hpp"
#include "tk/tk_log.hpp"

using namespace jet::model;

dao_database::dao_database(const std::string& name, Database* db, std::uint32_t mode)
    : udb_database(name, mode), db_(db) {
    TK_LOG(2, "dao_database::dao_database( %s )", name.c_str());
    TK_ASSERT(db_, dao_db_347);
    dao_check(db_->get_TableDefs(tabledefs_.out()), tabledefs_);
    std::int16_t count = 0;
    dao_check(tabledefs_->get_Count(&count));
    for (std::int16_t i = 0; i < count; ++i) {
        ole_com_ptr<TableDef> table;
        dao_check(tabledefs_->get_Item(dao_long(i).variant(), table.out()), table);
        ole_bstr table_name;
        dao_check(table->get_Name(table_name.out()));
        tables_.push_back(table_name.str());
    }
}

dao_database::~dao_database() {
    TK_LOG(2, "dao_database::~dao_database");
    relations_.reset();
    if (db_ && FAILED(db_->Close())) {
        // A destructor cannot raise: the engine's description of the failure is traced.
        try {
            dao_throw_last_error();
        } catch (const tk_exception& e) {
            TK_LOG(3, "Failed to close database %s: %s", name_.c_str(), e.what());
        }
    }
    tabledefs_.reset();
    db_.reset();
}

void dao_database::close() {
    TK_LOG(2, "dao_database::close");
    relations_.reset();
    if (!db_) return;
    ole_com_ptr<Database> db = std::move(db_);
    tabledefs_.reset();
    dao_check(db->Close());
}

std::unique_ptr<udb_recordset> dao_database::create_table(const std::string& name, const udb_schema& columns,
                                                          const udb_indexes& indexes) {
    TK_LOG(2, "dao_database::create_table (%s)", name.c_str());
    TK_ASSERT(!(mode_ & udb_mode_read_only), dao_db_381);
    if (is_table_exist(name)) {
        if (mode_ & udb_mode_open_existing_table) return get_table(name, udb_mode_open_existing_table);
        tk_assert_fail(tk_site::dao_db_387);
    }
    if (columns.size() > dao_max_fields) {
        std::vector<dao_table_part> parts = dao_plan_parts(columns, indexes);
        if (!parts.empty()) return create_parts(name, columns.size(), std::move(parts));
        TK_LOG(2, "Table '%s' has %d columns, more than Access's %d, and no primary key to split it by", name.c_str(),
               static_cast<int>(columns.size()), static_cast<int>(dao_max_fields));
    }
    ole_com_ptr<TableDef> table;
    dao_check(db_->CreateTableDef(dao_text(name).variant(), dao_long(0).variant(), dao_text("").variant(),
                                  dao_text("").variant(), table.out()),
              table);
    std::vector<std::string> left_out;
    {
        dao_schema_initializer schema(table.get(), columns);
        schema.initialize();
        dao_indexes_initializer index_builder(table.get(), schema, indexes, schema.names_map());
        index_builder.initialize();
        left_out = schema.left_out();
        left_out.insert(left_out.end(), index_builder.left_out().begin(), index_builder.left_out().end());
        column_names_[name] = schema.names_map();
    }
    TK_LOG(1, "Right before Append");
    dao_check(tabledefs_->Append(table.get()));
    table.reset();
    tables_.push_back(name);
    auto created = get_table(name, udb_mode_read_write);
    if (created) created->set_left_out_items(std::move(left_out));
    return created;
}

std::string dao_database::free_part_name(const std::string& name, std::size_t number) const {
    std::string candidate = name + "_" + std::to_string(number);
    while (is_table_exist(candidate)) candidate += "_" + std::to_string(number);
    return candidate;
}

std::unique_ptr<udb_recordset> dao_database::create_parts(const std::string& name, std::size_t column_count,
                                                          std::vector<dao_table_part> parts) {
    std::vector<std::unique_ptr<dao_recordset>> records;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        dao_table_part& part = parts[i];
        const std::string part_name = i == 0 ? name : free_part_name(name, i + 1);
        TK_LOG(2,
               "Table '%s' has %d columns, more than Access's %d: part '%s' holds %d of them with the "
               "primary key",
               name.c_str(), static_cast<int>(column_count), static_cast<int>(dao_max_fields), part_name.c_str(),
               static_cast<int>(part.columns.size()));
        std::unique_ptr<udb_recordset> created = create_table(part_name, part.columns, part.indexes);
        std::unique_ptr<dao_recordset> part_records(static_cast<dao_recordset*>(created.release()));
        part_records->take_values_from(std::move(part.source_columns));
        records.push_back(std::move(part_records));
    }
    // The parts join one to one on the primary key; a table split by key columns alone (its
    // indexes left out) has no index for a relationship to rest on, and gets none.
    const udb_index* key = nullptr;
    for (const udb_index& index : parts.front().indexes)
        if (index.primary) key = &index;
    if (key) {
        for (std::size_t i = 1; i < records.size(); ++i) {
            udb_foreign_key link;
            link.name = name + records[i]->name();
            link.table = records[i]->name();
            link.columns = key->column_names;
            link.referenced_table = name;
            link.referenced_columns = key->column_names;
            link.one_to_one = true;
            part_links_.push_back(std::move(link));
        }
    }
    std::vector<std::string> left_out;
    for (const auto& part : records)
        left_out.insert(left_out.end(), part->left_out_items().begin(), part->left_out_items().end());
    auto split = std::make_unique<dao_split_recordset>(name, std::move(records));
    split->set_left_out_items(std::move(left_out));
    return split;
}

std::unique_ptr<udb_recordset> dao_database::get_table(const std::string& name, std::uint32_t mode) {
    TK_LOG(2, "dao_database::get_table(%s, %d)", name.c_str(), static_cast<int>(mode));
    if (!is_table_exist(name)) tk_assert_fail(tk_site::dao_db_433);
    std::string statement = "SELECT * FROM [" + name + "]";
    TK_ASSERT(tabledefs_, dao_db_443);
    ole_com_ptr<TableDef> table;
    dao_check(tabledefs_->get_Item(dao_text(name).variant(), table.out()), table);
    std::int32_t attributes = 0;
    dao_check(table->get_Attributes(&attributes));
    if (attributes & db_attached_table) return nullptr;
    ole_com_ptr<QueryDef> query;
    dao_check(db_->CreateQueryDef(dao_text("").variant(), dao_text(statement).variant(), query.out()), query);
    ole_com_ptr<Recordset> records;
    std::int16_t options = (mode & udb_mode_read_only) ? db_read_only : db_append_only;
    dao_check(query->OpenRecordset(dao_short(db_open_dynaset).variant(), dao_short(options).variant(), records.out()),
              records);
    return std::make_unique<dao_recordset>(name, records.get(), table.get());
}

udb_relation_outcome dao_database::create_relationship(const udb_foreign_key& key, const t_names_map& table_names,
                                                       bool enforced) {
    TK_LOG(2, "dao_database::create_relationship(%s, %s -> %s)", key.name.c_str(), key.table.c_str(),
           key.referenced_table.c_str());
    TK_ASSERT(!(mode_ & udb_mode_read_only), dao_db_470);
    if (!relations_) relations_ = std::make_unique<dao_relation_builder>(db_.get(), column_names_);
    return relations_->create(key, table_names, enforced);
}

void dao_database::create_query(const std::string& name, const std::string& sql) {
    TK_LOG(2, "dao_database::create_query(%s)", name.c_str());
    ole_com_ptr<QueryDef> query;
    dao_check(db_->CreateQueryDef(dao_text(name).variant(), dao_text(sql).variant(), query.out()), query);
}

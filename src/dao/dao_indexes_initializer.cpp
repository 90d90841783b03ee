#include "dao/dao_indexes_initializer.hpp"

#include "dao/dao_call.hpp"
#include "dao/dao_schema_initializer.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_naming.hpp"

using namespace jet::model;

namespace {
constexpr std::size_t max_index_columns = 10;
constexpr int max_indexes = 32;
}  // namespace

dao_indexes_initializer::dao_indexes_initializer(TableDef* table, const udb_schema& new_columns,
                                                 const udb_indexes& source_indexes, const t_names_map& column_names)
    : table_(table), validator_(source_indexes), columns_(new_columns), column_names_(column_names) {
    TK_LOG(2, "dao_indexes_initializer::ctor");
    udb_naming naming(validator_, udb_name_kind::index);
    for (const udb_index& source : source_indexes) {
        if (!source.kind.empty()) {
            const char* what = source.kind == "FULLTEXT"  ? "full-text index"
                               : source.kind == "SPATIAL" ? "spatial index"
                                                          : "index of this kind";
            leave_out(source.kind + " index " + source.name + ": Access has no " + what);
            continue;
        }
        if (source.column_names.size() > max_index_columns) {
            leave_out("index " + source.name + ": " + std::to_string(source.column_names.size()) +
                      " columns, Access indexes at most " + std::to_string(max_index_columns));
            continue;
        }
        udb_name_choice choice = naming.choose(source.name);
        udb_index index;
        index.name = choice.final_name;
        index.unique = source.unique;
        index.primary = source.primary;
        bool usable = true;
        for (std::size_t c = 0; c < source.column_names.size(); ++c) {
            const std::string& column = source.column_names[c];
            std::string final_column = column_names_.get_mapped_name(column);
            const udb_field& field = columns_.find_field(final_column);
            if (!can_be_indexed(field)) {
                TK_LOG(2, "Field '%s' cannot be part of index", final_column.c_str());
                leave_out("index " + source.name + ": Access cannot index column " + field.name + " (" +
                          (field.vartype == VT_BSTR ? "Memo" : "binary data") + ")");
                usable = false;
                break;
            }
            index.column_names.push_back(field.name);
            if (source.is_descending(c)) index.set_descending(c);
        }
        if (!usable) continue;
        naming.settle(choice);
        indexes_.add(std::move(index));
    }
}

void dao_indexes_initializer::leave_out(std::string item) {
    TK_LOG(2, "Left out: %s", item.c_str());
    left_out_.push_back(std::move(item));
}

void dao_indexes_initializer::initialize() {
    TK_LOG(2, "dao_indexes_initializer::initialize");
    ole_com_ptr<Indexes> indexes;
    dao_check(table_->get_Indexes(indexes.out()), indexes);
    int created = 0;
    for (const udb_index& index : indexes_) {
        if (created == max_indexes) {
            leave_out("index " + index.name + ": Access holds at most " + std::to_string(max_indexes) +
                      " indexes per table");
            continue;
        }
        TK_LOG(2, "Process index %s", index.name.c_str());
        ole_com_ptr<Index> item;
        ole_variant name(index.name);
        dao_check(table_->CreateIndex(name.variant(), item.out()), item);
        ole_com_ptr<IndexFields> fields = dao_index_fields(*item);
        for (std::size_t c = 0; c < index.column_names.size(); ++c) {
            const std::string& column_name = index.column_names[c];
            TK_LOG(2, "Process index field %s", column_name.c_str());
            const udb_field& column = columns_.find_field(column_name);
            ole_variant field_name(column.name);
            ole_variant type(static_cast<std::int32_t>(dao_field_type(column)));
            ole_variant size(static_cast<std::int32_t>(column.size));
            ole_com_ptr<Field> field;
            dao_check(item->CreateField(field_name.variant(), type.variant(), size.variant(), field.out()), field);
            if (index.is_descending(c)) dao_check(field->put_Attributes(db_descending));
            dao_check(fields->Append(field.get()));
        }
        dao_check(item->put_Primary(index.primary ? -1 : 0));
        dao_check(item->put_Unique(index.unique ? -1 : 0));
        dao_check(indexes->Append(item.get()));
        ++created;
    }
}

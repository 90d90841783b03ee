// dao_schema_initializer: the column half of the Access table builder. From a source table's
// column descriptions it settles the final column names (the Access column validator and its
// names map) and, in initialize, creates one field per column on the table definition: type,
// size, Required, AllowZeroLength, default value and auto-increment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/model/model_interfaces.hpp"
#include "udb/udb_dao_validators.hpp"
#include "udb/udb_schema.hpp"

// The DAO field type of a column description; types without an Access field raise
// ole_type_exception. Decimal columns wider than Jet's 28 digits become Double.
std::int16_t dao_field_type(const udb_field& column);
// False for columns an Access index cannot hold: VT_BLOB, text above 255, and whatever becomes
// a Memo or Long Binary field.
bool can_be_indexed(const udb_field& column);

class dao_schema_initializer : public udb_schema {
public:
    // The table definition is not owned: the caller holds it.
    dao_schema_initializer(jet::model::TableDef* table, const udb_schema& source_columns);
    void initialize();

    // The text as Access writes a text literal: between double quotes, each double quote in it
    // doubled, so that the value stays exactly as it was.
    static std::string quote_def_value(const std::string& text);
    // The default as Access's expression text, or empty when Access cannot hold it (why then
    // says why: "Access cannot evaluate it").
    static std::string default_expression(const udb_field& column, std::string_view text, std::string& why);

    const t_names_map& names_map() const { return validator_.names(); }

    // Defaults Access has no equivalent for, left out by initialize, each named with the
    // reason: "default of column e (concat('x','y')): Access cannot evaluate it".
    const std::vector<std::string>& left_out() const { return left_out_; }

private:
    jet::model::TableDef* table_;
    std::vector<std::string> left_out_;
    dao_fn_validator validator_;
};

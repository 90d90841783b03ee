#include "udb/udb_foreign_key.hpp"

#include "tk/tk_nocase.hpp"

udb_fk_rule udb_fk_rule_from_text(const std::string& text) {
    if (tk_equal_nocase(text, "CASCADE")) return udb_fk_rule::cascade;
    if (tk_equal_nocase(text, "SET NULL")) return udb_fk_rule::set_null;
    if (tk_equal_nocase(text, "SET DEFAULT")) return udb_fk_rule::set_default;
    if (tk_equal_nocase(text, "NO ACTION")) return udb_fk_rule::no_action;
    return udb_fk_rule::restrict;
}

const char* udb_fk_rule_text(udb_fk_rule rule) {
    switch (rule) {
    case udb_fk_rule::no_action: return "NO ACTION";
    case udb_fk_rule::cascade: return "CASCADE";
    case udb_fk_rule::set_null: return "SET NULL";
    case udb_fk_rule::set_default: return "SET DEFAULT";
    case udb_fk_rule::restrict: break;
    }
    return "RESTRICT";
}

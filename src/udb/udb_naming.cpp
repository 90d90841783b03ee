#include "udb/udb_naming.hpp"

#include "tk/tk_log.hpp"

udb_name_choice udb_naming::choose(const std::string& source_name) const {
    udb_name_choice choice{source_name, source_name, false};
    if (!validator_.is_acceptable(source_name)) {
        choice.final_name = validator_.get_safe_name(source_name);
        choice.generated = true;
    }
    return choice;
}

void udb_naming::settle(const udb_name_choice& choice) {
    if (choice.generated) {
        switch (kind_) {
        case udb_name_kind::table: TK_LOG(2, "Store generated table name '%s'", choice.final_name.c_str()); break;
        case udb_name_kind::column:
            TK_LOG(2, "Store generated column name '%s'", choice.final_name.c_str());
            validator_.names().add(choice.source_name, choice.final_name);
            break;
        case udb_name_kind::index: TK_LOG(2, "Store generated index name '%s'", choice.final_name.c_str()); break;
        }
        validator_.add_used_name(choice.final_name);
    }
    validator_.add_reserved_word(choice.final_name);
}

std::string udb_naming::name(const std::string& source_name) {
    udb_name_choice choice = choose(source_name);
    settle(choice);
    return std::move(choice.final_name);
}

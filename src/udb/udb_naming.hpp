// The naming protocol every builder follows for the names of one scope, in source order:
//   auto choice = naming.choose(source_name);   // the final name
//   ... create the table, column or index under choice.final_name ...
//   naming.settle(choice);                      // only once the object exists
// A generated name is traced, becomes a used name and, for columns, is recorded in the
// validator's names map; every final name becomes a reserved word, so that a later source name
// equal to it (case ignored) gets a generated name too.
#pragma once

#include <string>

#include "udb/udb_validator.hpp"

enum class udb_name_kind { table, column, index };

struct udb_name_choice {
    std::string source_name;
    std::string final_name;
    bool generated = false;  // the source name was not acceptable
};

class udb_naming {
public:
    udb_naming(udb_validator& validator, udb_name_kind kind) : validator_(validator), kind_(kind) {}

    udb_name_choice choose(const std::string& source_name) const;
    void settle(const udb_name_choice& choice);
    // Both steps at once, for builders whose object cannot be refused in between.
    std::string name(const std::string& source_name);

    udb_validator& validator() { return validator_; }

private:
    udb_validator& validator_;
    udb_name_kind kind_;
};

// udb_engine: a database server or file engine that creates, opens, deletes and finds
// databases. Engines are single-instance objects destroyed through their own class, so the
// destructor is protected and not virtual.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "udb/udb_database.hpp"

class udb_engine {
public:
    udb_engine(const udb_engine&) = delete;
    udb_engine& operator=(const udb_engine&) = delete;

    virtual std::unique_ptr<udb_database> create_db(const std::string& name) = 0;
    // text: engine-specific (the Access engine takes a password).
    virtual std::unique_ptr<udb_database> open_db(const std::string& name, std::uint32_t mode,
                                                  const std::string& text) = 0;
    // Deletes the file of that name; a refusal raises tk_exception_ex with the system's text.
    virtual void db_delete(const std::string& name);
    // True when a file of that name can be opened for reading.
    virtual bool is_db_exist(const std::string& name);

protected:
    udb_engine() = default;
    ~udb_engine() = default;
};

// dao_engine: the Access side of the engine of the database model. It owns the one engine
// object of the Jet object model, loaded from a fixed table of DAO engine versions, creates
// new .mdb and .accdb files and opens existing ones, and hands out dao_database objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dao/dao_file_format.hpp"
#include "jet/model/model_interfaces.hpp"
#include "ole/ole_com_ptr.hpp"
#include "tk/tk_singleton.hpp"
#include "udb/udb_engine.hpp"

class dao_engine : public udb_engine, public tk_singleton<dao_engine> {
public:
    // Initialises COM for the calling thread; every object of the engine stays on it.
    dao_engine();
    virtual ~dao_engine();

    // Loads the engine of a version selector (0 DAO 3.6, 1 DAO 3.5, 2 DAO 3.0); false when
    // that engine is not available. An unknown selector is an assertion report (dao_engi 273).
    bool set_version_if(std::uint32_t selector);
    // A new Access 2000 file.
    std::unique_ptr<udb_database> create_db(const std::string& name) override;
    // A new file in the given format (the name is not checked against it).
    std::unique_ptr<udb_database> create_db(const std::string& name, dao_file_format format);
    // mode: 1 read-only, 16 exclusive; password: empty for none.
    std::unique_ptr<udb_database> open_db(const std::string& name, std::uint32_t mode,
                                          const std::string& password) override;

    // The loaded engine object (empty before a successful set_version_if).
    jet::model::DBEngine* engine() const { return engine_.get(); }
    std::uint32_t version() const { return selector_; }

private:
    void release_engine();

    ole_com_ptr<jet::model::DBEngine> engine_;
    std::uint32_t selector_ = 4;
};

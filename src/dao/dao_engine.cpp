#include "dao/dao_engine.hpp"

#include "dao/dao_call.hpp"
#include "dao/dao_database.hpp"
#include "ole/ole_com_runtime.hpp"
#include "tk/tk_log.hpp"

namespace {

struct dao_version_info {
    std::uint32_t selector;
    CLSID engine_class;
    IID engine_interface;
};

// DAO's published engine classes (3.6, 3.5, 3.0) and their single-byte engine interfaces.
constexpr dao_version_info dao_versions[] = {
    {0, ole_guid("{00000100-0000-0010-8000-00AA006D2EA4}"), ole_guid("{00000020-0000-0010-8000-00AA006D2EA4}")},
    {1, ole_guid("{00000010-0000-0010-8000-00AA006D2EA4}"), ole_guid("{00000020-0000-0010-8000-00AA006D2EA4}")},
    {2, ole_guid("{00025E15-0000-0000-C000-000000000046}"), ole_guid("{00025E16-0000-0000-C000-000000000046}")},
};

const char locale_text[] = ";LANGID=0x0409;CP=1252;COUNTRY=0";

}  // namespace

dao_engine::dao_engine() {
    if (FAILED(CoInitialize(nullptr))) throw tk_exception("The COM runtime could not be started.");
    // The Jet engine component of this system takes DAO 3.6's place.
    jet::model::register_engine_class();
}

dao_engine::~dao_engine() {
    dao_set_error_source(nullptr);
    engine_.reset();
    CoUninitialize();
}

void dao_engine::release_engine() {
    TK_ASSERT(engine_, dao_engi_230);
    dao_set_error_source(nullptr);
    ULONG left = engine_.detach()->Release();
    TK_ASSERT(left == 0, dao_engi_232);
    selector_ = 4;
}

bool dao_engine::set_version_if(std::uint32_t selector) {
    TK_LOG(2, "dao_engine::set_version_if(%d)", static_cast<int>(selector));
    if (selector_ != 4) release_engine();
    const dao_version_info* row = nullptr;
    for (const auto& v : dao_versions)
        if (v.selector == selector) row = &v;
    if (!row) tk_assert_fail(tk_site::dao_engi_273);

    ole_com_ptr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(row->engine_class, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                nullptr, IID_IClassFactory, factory.out_void())) ||
        !factory) {
        TK_LOG(1, "Failed to create ClassFactory");
        return false;
    }
    ole_com_ptr<jet::model::DBEngine> engine;
    if (FAILED(factory->CreateInstance(nullptr, row->engine_interface, engine.out_void())) || !engine) return false;
    engine_ = std::move(engine);
    dao_set_error_source(engine_.get());
    selector_ = row->selector;
    return true;
}

std::unique_ptr<udb_database> dao_engine::create_db(const std::string& name) {
    return create_db(name, dao_file_format::access2000);
}

namespace {

// CreateDatabase's option for a file format.
std::int32_t version_option(dao_file_format format) {
    switch (format) {
    case dao_file_format::access2000: break;
    case dao_file_format::access2007: return jet::model::db_version120;
    case dao_file_format::access2010: return jet::model::db_version140;
    case dao_file_format::access2016: return jet::model::db_version160;
    case dao_file_format::access2019: return jet::model::db_version170;
    }
    return jet::model::db_version40;
}

}  // namespace

std::unique_ptr<udb_database> dao_engine::create_db(const std::string& name, dao_file_format format) {
    TK_LOG(2, "dao_engine::create_db (%s)", name.c_str());
    if (!engine_) tk_assert_fail(tk_site::dao_engi_103);
    ole_bstr file(name);
    ole_bstr locale(locale_text);
    // The Access 2000 file is created as it always was, without an option.
    ole_variant options;
    if (format != dao_file_format::access2000) options = ole_variant(version_option(format));
    ole_com_ptr<jet::model::Database> db;
    dao_check(engine_->CreateDatabase(file.get(), locale.get(), options.variant(), db.out()), db);
    return std::make_unique<dao_database>(name, db.get(), udb_mode_read_write | udb_mode_exclusive);
}

std::unique_ptr<udb_database> dao_engine::open_db(const std::string& name, std::uint32_t mode,
                                                  const std::string& password) {
    TK_LOG(2, "dao_engine::open_db(%s, mode=%d)", name.c_str(), static_cast<int>(mode));
    if (!engine_) tk_assert_fail(tk_site::dao_engi_160);
    ole_bstr file(name);
    ole_variant exclusive((mode & udb_mode_exclusive) != 0);
    ole_variant read_only((mode & udb_mode_read_only) != 0);
    ole_variant connect(password.empty() ? std::string() : ";pwd=" + password);
    TK_LOG(1, "Open database using DAO engine");
    ole_com_ptr<jet::model::Database> db;
    dao_check(engine_->OpenDatabase(file.get(), exclusive.variant(), read_only.variant(), connect.variant(), db.out()),
              db);
    return std::make_unique<dao_database>(name, db.get(), mode);
}

// The engine, its Errors, databases, their table-definition collections and query definitions.
#include <filesystem>
#include <memory>

#include "jet/model/model_objects.hpp"
#include "jet/query_text.hpp"
#include "ole/ole_com_runtime.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace jet::model {

// Looks the table up by name in the open database; an unknown name throws.
jet::table& db_handle::table(const std::string& name) {
    jet::table* t = get().find_table(name);
    if (!t) fail(jet_error_code::index_column_missing);
    return *t;
}

// ---- errors

HRESULT error_object::get_Number(int32_t* number) {
    if (!number) return E_POINTER;
    *number = entry_.number;
    return S_OK;
}

HRESULT error_object::get_Description(BSTR* text) {
    if (!text) return E_POINTER;
    *text = SysAllocStringByteLen(entry_.description.data(), static_cast<UINT>(entry_.description.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT errors_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int16_t>(session_->errors().size());
    return S_OK;
}

HRESULT errors_object::get_Item(VARIANT item, Error** error) {
    if (!error) return E_POINTER;
    *error = nullptr;
    auto n = variant_integer(item);
    const auto& list = session_->errors();
    // Only a numeric, zero-based position is accepted; a non-number or an out-of-range position
    // gives DISP_E_BADINDEX.
    if (!n || *n < 0 || static_cast<std::size_t>(*n) >= list.size()) return DISP_E_BADINDEX;
    *error = make_object<error_object>(list[static_cast<std::size_t>(*n)]).out<Error>();
    return S_OK;
}

// ---- engine

engine_object::engine_object() : session_(std::make_shared<session>()) {}

HRESULT engine_object::get_Errors(Errors** errors) {
    if (!errors) return E_POINTER;
    *errors = make_object<errors_object>(session_).out<Errors>();
    return S_OK;
}

namespace {

// The file format CreateDatabase's option names (its version bits; none: Jet 4).
jet::jet_format format_of_option(const VARIANT& option) {
    // A missing or non-numeric option counts as 0 and gives Jet 4. The newest version bit present
    // wins, as they are tested from newest to oldest.
    const int64_t bits = variant_integer(option).value_or(0);
    if (bits & db_version170) return jet::jet_format::ace17;
    if (bits & db_version160) return jet::jet_format::ace16;
    if (bits & db_version140) return jet::jet_format::ace14;
    if (bits & db_version120) return jet::jet_format::ace12;
    return jet::jet_format::jet4;
}

}  // namespace

HRESULT engine_object::CreateDatabase(BSTR name, BSTR locale, VARIANT option, Database** db) {
    if (!db) return E_POINTER;
    *db = nullptr;
    return guarded(*session_, [&] {
        std::string path = bstr_text(name);
        TK_LOG(2, "Jet: create database %s", path.c_str());
        create_options options;
        // An empty locale leaves the default in `create_options`.
        if (std::string l = bstr_text(locale); !l.empty()) options.locale = l;
        options.format = format_of_option(option);
        auto file = jet::database::create(path, options);
        *db = make_object<database_object>(session_, std::move(file), path).out<Database>();
    });
}

namespace {

// The value of "pwd=" in a connect text such as ";pwd=secret" (case of the key ignored).
std::string password_of(const std::string& connect) {
    std::size_t start = 0;
    // Splits on ';'. The test `start <= size` lets the last part, even an empty one, be examined.
    // For example, ";PWD=abc;x=1" yields "abc", and the first match wins.
    while (start <= connect.size()) {
        std::size_t end = connect.find(';', start);
        if (end == std::string::npos) end = connect.size();
        std::string_view part(connect.data() + start, end - start);
        if (part.size() >= 4 && tk_equal_nocase(part.substr(0, 4), "pwd=")) return std::string(part.substr(4));
        start = end + 1;
    }
    return {};
}

bool variant_true(const VARIANT& v) {
    // Only integer-valued VARIANTs count, so a missing argument means false.
    auto n = variant_integer(v);
    return n && *n != 0;
}

}  // namespace

// The second argument, the options, is not used.
HRESULT engine_object::OpenDatabase(BSTR name, VARIANT, VARIANT read_only, VARIANT connect, Database** db) {
    if (!db) return E_POINTER;
    *db = nullptr;
    return guarded(*session_, [&] {
        std::string path = bstr_text(name);
        bool ro = variant_true(read_only);
        TK_LOG(2, "Jet: open database %s%s", path.c_str(), ro ? " (read-only)" : "");
        // A connect argument that is not text gives an empty password.
        std::string password = password_of(variant_string(connect).value_or(std::string()));
        auto file = jet::database::open(path, ro, password);
        *db = make_object<database_object>(session_, std::move(file), path).out<Database>();
    });
}

// ---- database

database_object::database_object(session_ptr s, std::unique_ptr<jet::database> db, std::string name)
    : session_(std::move(s)), db_(std::make_shared<db_handle>()), name_(std::move(name)) {
    db_->db = std::move(db);
}

database_object::~database_object() {
    // Released without Close: the file is still finished properly (a failure here has no
    // caller left to report to; Close reports it).
    try {
        if (db_->db && db_->db->is_open()) db_->db->close();
    } catch (const std::exception& e) {
        TK_LOG(3, "Jet: closing %s failed: %s", name_.c_str(), e.what());
    }
}

HRESULT database_object::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded(*session_, [&] { *name = make_bstr(name_); });
}

HRESULT database_object::get_TableDefs(TableDefs** tables) {
    if (!tables) return E_POINTER;
    *tables = nullptr;
    return guarded(*session_, [&] {
        db_->get();
        *tables = make_object<tabledefs_object>(session_, db_).out<TableDefs>();
    });
}

// The definition is created outside the database; it is stored in the file only when appended to
// TableDefs.
HRESULT database_object::CreateTableDef(VARIANT name, VARIANT attributes, VARIANT, VARIANT, TableDef** table) {
    if (!table) return E_POINTER;
    *table = nullptr;
    return guarded(*session_, [&] {
        db_->get();
        std::string n = variant_string(name).value_or(std::string());
        int32_t a = static_cast<int32_t>(variant_integer(attributes).value_or(0));
        *table = make_object<tabledef_object>(session_, n, a).out<TableDef>();
    });
}

HRESULT database_object::CreateQueryDef(VARIANT name, VARIANT sql, QueryDef** query) {
    if (!query) return E_POINTER;
    *query = nullptr;
    return guarded(*session_, [&] {
        jet::database& db = db_->get();
        std::string text = variant_string(sql).value_or(std::string());
        // A named query is saved in the file at once, as DAO does; its SQL is taken apart into
        // the clauses it is stored by (a SELECT only). It is not opened as a record set here.
        const std::string query_name = variant_string(name).value_or(std::string());
        if (!query_name.empty()) {
            query_def def = parse_select_sql(text);
            def.name = query_name;
            db.create_query(def);
            *query = make_object<querydef_object>(session_, db_, std::string()).out<QueryDef>();
            return;
        }
        // An unnamed (temporary) query is one of the form SELECT * FROM [table].
        const std::string head = "SELECT * FROM [";
        // The text must be at least one character longer than the head and end with ']': "SELECT *
        // FROM [Orders]" names the table Orders, compared without regard to case.
        if (text.size() <= head.size() + 1 || !tk_equal_nocase(text.substr(0, head.size()), head) || text.back() != ']')
            fail(jet_error_code::invalid_operation);
        std::string table = text.substr(head.size(), text.size() - head.size() - 1);
        // Throws if the table does not exist, before any query object is made.
        db_->table(table);
        *query = make_object<querydef_object>(session_, db_, table).out<QueryDef>();
    });
}

HRESULT database_object::Close() {
    return guarded(*session_, [&] {
        // Closing only an open file makes a second Close, or the destructor after Close, do
        // nothing.
        if (db_->db && db_->db->is_open()) db_->db->close();
    });
}

// ---- table-definition collection

HRESULT tabledefs_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    // The count is narrowed to 16 bits, DAO's collection count type.
    return guarded(*session_, [&] { *count = static_cast<int16_t>(db_->get().tables().size()); });
}

HRESULT tabledefs_object::get_Item(VARIANT item, TableDef** table) {
    if (!table) return E_POINTER;
    *table = nullptr;
    return guarded(*session_, [&] {
        const auto& list = db_->get().tables();
        // `item_position` picks a position from the item, given the list's size and a name for
        // each position.
        std::size_t i =
            item_position(item, list.size(), [&](std::size_t k) -> const std::string& { return list[k].name; });
        jet::table& t = db_->table(list[i].name);
        *table = make_object<tabledef_object>(session_, db_, t).out<TableDef>();
    });
}

HRESULT tabledefs_object::Append(IDispatch* object) {
    return guarded(*session_, [&] {
        if (!object) fail(jet_error_code::invalid_operation);
        auto* def = dynamic_cast<tabledef_object*>(object);
        if (!def) fail(jet_error_code::invalid_operation);
        // A definition already bound to a database is refused with object_in_collection.
        if (def->db) fail(jet_error_code::object_in_collection);
        table_def d = def->build_def();
        TK_LOG(2, "Jet: append table %s (%zu fields, %zu indexes)", d.name.c_str(), d.columns.size(), d.indexes.size());
        db_->get().create_table(d);
        // Marked only after `create_table` succeeds, so a failed Append leaves the definition free
        // to be appended again.
        def->mark_stored(db_);
    });
}

// ---- query definitions

HRESULT querydef_object::OpenRecordset(VARIANT type, VARIANT options, Recordset** recordset) {
    if (!recordset) return E_POINTER;
    *recordset = nullptr;
    return guarded(*session_, [&] {
        if (table_.empty()) fail(jet_error_code::invalid_operation);  // a saved query is not read here
        // A missing type means dynaset, the only kind opened here.
        int64_t t = variant_integer(type).value_or(db_open_dynaset);
        if (t != db_open_dynaset) fail(jet_error_code::invalid_operation);
        int16_t o = static_cast<int16_t>(variant_integer(options).value_or(0));
        *recordset = make_object<recordset_object>(session_, db_, table_, o).out<Recordset>();
    });
}

// ---- registration

void register_engine_class() {
    static ref_ptr<ole_class_factory<engine_object>> factory = make_object<ole_class_factory<engine_object>>();
    static std::unique_ptr<ole_class_registration> registration;
    // The factory lives for the whole process. Registration is attempted again only when there is
    // none or the last attempt failed, so a working registration is kept.
    if (!registration || !registration->ok())
        registration = std::make_unique<ole_class_registration>(clsid_engine_36, factory.get());
}

}  // namespace jet::model

#include "dao/dao_exception.hpp"

#include "dao/dao_call.hpp"
#include "dao/dao_engine.hpp"
#include "tk/tk_log.hpp"

dao_exception::dao_exception() : tk_exception("Unknown exception") {
    TK_LOG(2, "dao_exception::dao_exception");
    dao_engine& engine = dao_engine::get_instance();
    ole_com_ptr<jet::model::Errors> errors;
    if (!engine.engine() || FAILED(engine.engine()->get_Errors(errors.out())) || !errors) {
        TK_LOG(1, "Failed on step #1");
        throw tk_exception("Unknown exception");
    }
    ole_com_ptr<jet::model::Error> error;
    if (FAILED(errors->get_Item(dao_long(0).variant(), error.out())) || !error) {
        TK_LOG(1, "Failed on step #2");
        throw tk_exception("Unknown exception");
    }
    ole_bstr description;
    if (FAILED(error->get_Description(description.out()))) {
        TK_LOG(1, "Failed on step #3");
        throw tk_exception("Unknown exception");
    }
    set_message(description.str());
    TK_LOG(2, "Got error: %s", description.c_str());
    if (FAILED(error->get_Number(&number_))) {
        TK_LOG(1, "Failed on step #4");
        throw tk_exception("Unknown exception");
    }
    TK_LOG(2, "Got error code: %08X", static_cast<unsigned>(number_));
}

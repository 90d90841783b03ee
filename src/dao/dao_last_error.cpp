#include "dao/dao_last_error.hpp"

#include "dao/dao_exception.hpp"
#include "ole/ole_bstr.hpp"
#include "ole/ole_com_ptr.hpp"
#include "ole/ole_variant.hpp"
#include "tk/tk_log.hpp"

namespace {

// Every object of the engine lives on the thread that loaded it; so does this pointer.
jet::model::DBEngine* error_source = nullptr;

[[noreturn]] void unknown(int step) {
    TK_LOG(1, "Failed on step #%d", step);
    throw tk_exception("Unknown exception");
}

}  // namespace

void dao_set_error_source(jet::model::DBEngine* engine) { error_source = engine; }

void dao_throw_last_error() {
    TK_LOG(2, "dao_throw_last_error");
    ole_com_ptr<jet::model::Errors> errors;
    if (!error_source || FAILED(error_source->get_Errors(errors.out())) || !errors) unknown(1);
    ole_com_ptr<jet::model::Error> error;
    if (FAILED(errors->get_Item(ole_variant(std::int32_t{0}).variant(), error.out())) || !error) unknown(2);
    ole_bstr description;
    if (FAILED(error->get_Description(description.out()))) unknown(3);
    TK_LOG(2, "Got error: %s", description.c_str());
    std::int32_t number = 0;
    if (FAILED(error->get_Number(&number))) unknown(4);
    TK_LOG(2, "Got error code: %08X", static_cast<unsigned>(number));
    throw dao_exception(description.str(), number);
}

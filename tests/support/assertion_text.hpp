// The text of the assertion report a call raises, for comparing with the report of a known site.
#pragma once

#include <string>

#include "tk/tk_exception.hpp"

namespace vkp::test {

// what() of the tk_mail_assertion the call throws, or "none" when it returns normally.
template <typename F>
std::string assertion_text(F&& call) {
    try {
        call();
    } catch (const tk_mail_assertion& e) {
        return e.what();
    }
    return "none";
}

}  // namespace vkp::test

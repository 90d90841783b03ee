#include "dao/dao_default_value.hpp"

#include <cctype>
#include <string_view>

#include "jet/model/model_interfaces.hpp"

using namespace jet::model;

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The text of a literal in quote marks, a doubled mark standing for one; false when the text
// is not one such literal ("a" & "b" is an expression, not a literal).
bool unquote(std::string_view text, char mark, std::string& out) {
    if (text.size() < 2 || text.front() != mark || text.back() != mark) return false;
    out.clear();
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == mark) {
            if (i + 2 >= text.size() || text[i + 1] != mark) return false;
            ++i;
        }
        out += text[i];
    }
    return true;
}

}  // namespace

ole_variant dao_default_value(const std::string& expression, std::int16_t type) {
    std::string_view text = trimmed(expression);
    if (!text.empty() && text.front() == '=') text = trimmed(text.substr(1));
    if (text.empty()) return {};
    std::string literal;
    const bool date = type == db_date || type == db_date_time_ext;
    if (type == db_text || type == db_memo || date) {
        if (unquote(text, '"', literal) || unquote(text, '\'', literal)) return ole_variant(literal);
    }
    if (date && text.size() > 1 && text.front() == '#' && text.back() == '#')
        return ole_variant(std::string(text.substr(1, text.size() - 2)));
    return ole_variant(std::string(text));
}

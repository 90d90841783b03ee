#include "json_value.hpp"

#include <stdexcept>
#include <string_view>

#include "tk/tk_text.hpp"

namespace vkp::test {

const json_value& json_value::operator[](const std::string& name) const {
    static const json_value null_value;
    for (const auto& [key, value] : members)
        if (key == name) return value;
    return null_value;
}

namespace {

class parser {
public:
    explicit parser(const std::string& text) : s_(text) {}

    json_value document() {
        json_value v = value();
        skip_blanks();
        if (pos_ != s_.size()) fail("text after the document");
        return v;
    }

private:
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(pos_));
    }

    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }

    bool take(char c) {
        skip_blanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail("unexpected character");
    }

    bool take_word(const char* word) {
        std::string w(word);
        if (s_.compare(pos_, w.size(), w) == 0) {
            pos_ += w.size();
            return true;
        }
        return false;
    }

    json_value value() {
        skip_blanks();
        if (pos_ >= s_.size()) fail("unexpected end");
        json_value v;
        char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            v.type = json_value::kind::object;
            if (take('}')) return v;
            do {
                skip_blanks();
                std::string key = string_text();
                expect(':');
                v.members.emplace_back(std::move(key), value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            v.type = json_value::kind::array;
            if (take(']')) return v;
            do {
                v.items.push_back(value());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = json_value::kind::string;
            v.text = string_text();
        } else if (take_word("null")) {
            v.type = json_value::kind::null;
        } else if (take_word("true")) {
            v.type = json_value::kind::boolean;
            v.boolean = true;
        } else if (take_word("false")) {
            v.type = json_value::kind::boolean;
        } else {
            size_t start = pos_;
            while (pos_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[pos_]) != std::string_view::npos)
                ++pos_;
            if (start == pos_) fail("unexpected character");
            v.type = json_value::kind::number;
            v.text = s_.substr(start, pos_ - start);
        }
        return v;
    }

    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned code = std::stoul(s_.substr(pos_, 4), nullptr, 16);
        pos_ += 4;
        return code;
    }

    std::string string_text() {
        if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a string");
        ++pos_;
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unfinished escape");
            char e = s_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(pos_, 2, "\\u") == 0) {
                    pos_ += 2;
                    unsigned low = hex4();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                tk_append_utf8(out, cp);
                break;
            }
            default: out += e;
            }
        }
        if (pos_ >= s_.size()) fail("unfinished string");
        ++pos_;
        return out;
    }

    const std::string& s_;
    size_t pos_ = 0;
};

}  // namespace

json_value parse_json(const std::string& text) { return parser(text).document(); }

}  // namespace vkp::test

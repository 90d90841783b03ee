#include "converter/view_translator.hpp"

#include <cctype>
#include <map>

namespace {

// A construct the translation cannot say in Access's SQL; ends the translation.
struct refused {
    std::string construct;
};

enum class token_kind { word, name, text, number, symbol, end };

struct token {
    token_kind kind = token_kind::end;
    std::string text;        // words in upper case; names, texts decoded
    std::size_t offset = 0;  // where it starts in the input
};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80); }

// MySQL's tokens: back-quoted names, quoted texts (with a charset introducer dropped), numbers,
// words and symbols.
std::vector<token> tokenize(std::string_view s) {
    std::vector<token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        token t;
        t.offset = i;
        if (c == '`') {
            t.kind = token_kind::name;
            for (++i;; ++i) {
                if (i >= s.size()) throw refused{"an unclosed quoted name"};
                if (s[i] == '`') {
                    if (i + 1 < s.size() && s[i + 1] == '`') {
                        t.text += '`';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i];
            }
        } else if (c == '\'' || c == '"') {
            t.kind = token_kind::text;
            for (++i;; ++i) {
                if (i >= s.size()) throw refused{"an unclosed text"};
                if (s[i] == '\\' && i + 1 < s.size()) {
                    const char e = s[++i];
                    switch (e) {
                    case 'n': t.text += '\n'; break;
                    case 't': t.text += '\t'; break;
                    case 'r': t.text += '\r'; break;
                    case '0': t.text += '\0'; break;
                    case 'Z': t.text += '\x1a'; break;
                    case '%':
                    case '_': t.text += '\\', t.text += e; break;  // kept: only LIKE reads them
                    default: t.text += e; break;
                    }
                    continue;
                }
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        t.text += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i];
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.kind = token_kind::number;
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'b')) throw refused{"a binary literal"};
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) t.text += s[i++];
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                t.text += s[i++];
                if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.text += s[i++];
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text += s[i++];
            }
        } else if (word_char(c)) {
            std::size_t start = i;
            while (i < s.size() && word_char(s[i])) ++i;
            std::string_view word = s.substr(start, i - start);
            // A charset introducer (_utf8mb4'x') or N'x' belongs to the text that follows.
            if (i < s.size() && s[i] == '\'' && (word[0] == '_' || upper(word) == "N")) continue;
            if (i < s.size() && s[i] == '\'' && (upper(word) == "X" || upper(word) == "B"))
                throw refused{"a binary literal"};
            t.kind = token_kind::word;
            t.text = upper(word);
        } else {
            t.kind = token_kind::symbol;
            static const char* const pairs[] = {"<=>", "<>", "!=", "<=", ">=", "||", "&&", "<<", ">>", ":="};
            for (const char* p : pairs) {
                std::string_view op(p);
                if (s.substr(i, op.size()) == op) {
                    t.text = op;
                    break;
                }
            }
            if (t.text.empty()) t.text = std::string(1, c);
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    token end;
    end.offset = s.size();
    out.push_back(end);
    return out;
}

std::string access_text(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A LIKE pattern: % and _ become * and ?; Access's own wildcards are bracketed when literal.
std::string access_pattern(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size() && (value[i + 1] == '%' || value[i + 1] == '_')) {
            out += value[++i];
        } else if (c == '%') {
            out += '*';
        } else if (c == '_') {
            out += '?';
        } else if (c == '*' || c == '?' || c == '#' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return access_text(out);
}

// A name Access keeps as it is inside brackets.
bool access_takes_name(const std::string& name) {
    if (name.empty() || name.front() == ' ') return false;
    for (unsigned char c : name)
        if (c < 32 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']') return false;
    return true;
}

std::string bracketed(const std::string& name) { return "[" + name + "]"; }

// The text without one pair of parentheses that encloses all of it.
std::string unwrapped(const std::string& text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"') quote = '"';
        else if (c == '[') quote = ']';
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0 && i + 1 < text.size()) return text;
    }
    return text.substr(1, text.size() - 2);
}

const std::map<std::string, std::string>& interval_units() {
    static const std::map<std::string, std::string> units = {
        {"SECOND", "s"}, {"MINUTE", "n"}, {"HOUR", "h"},    {"DAY", "d"},
        {"WEEK", "ww"},  {"MONTH", "m"},  {"QUARTER", "q"}, {"YEAR", "yyyy"},
    };
    return units;
}

// Functions that keep their arguments and only change their name.
const std::map<std::string, std::string>& renamed_functions() {
    static const std::map<std::string, std::string> names = {
        {"UPPER", "UCase"},       {"UCASE", "UCase"},     {"LOWER", "LCase"},
        {"LCASE", "LCase"},       {"CHAR_LENGTH", "Len"}, {"CHARACTER_LENGTH", "Len"},
        {"LEFT", "Left"},         {"RIGHT", "Right"},     {"SUBSTRING", "Mid"},
        {"SUBSTR", "Mid"},        {"MID", "Mid"},         {"LTRIM", "LTrim"},
        {"RTRIM", "RTrim"},       {"TRIM", "Trim"},       {"REPLACE", "Replace"},
        {"SPACE", "Space"},       {"ABS", "Abs"},         {"SIGN", "Sgn"},
        {"SQRT", "Sqr"},          {"FLOOR", "Int"},       {"YEAR", "Year"},
        {"MONTH", "Month"},       {"DAYOFMONTH", "Day"},  {"DAY", "Day"},
        {"HOUR", "Hour"},         {"MINUTE", "Minute"},   {"SECOND", "Second"},
        {"DAYOFWEEK", "Weekday"}, {"DATE", "DateValue"},  {"INSTR", "InStr"},
    };
    return names;
}

const std::map<std::string, std::string>& aggregates() {
    static const std::map<std::string, std::string> names = {
        {"COUNT", "Count"}, {"SUM", "Sum"}, {"AVG", "Avg"}, {"MIN", "Min"}, {"MAX", "Max"},
    };
    return names;
}

class translator {
public:
    translator(std::string_view input, std::string_view database,
               const std::function<std::string(const std::string&)>& table_name)
        : tokens_(tokenize(input)), database_(database), table_name_(table_name) {}

    view_translation run() {
        view_translation result;
        expect_word("SELECT");
        std::string head = "SELECT ";
        if (take_word("DISTINCT") || take_word("DISTINCTROW")) head += "DISTINCT ";
        else take_word("ALL");
        std::vector<std::string> columns;
        do columns.push_back(select_item());
        while (take_symbol(","));
        std::string sql;
        std::string from;
        if (take_word("FROM")) {
            do {
                if (!from.empty()) from += ", ";
                from += table_reference().text;
            } while (take_symbol(","));
        } else {
            throw refused{"a SELECT without FROM"};
        }
        std::string tail;
        if (take_word("WHERE")) tail += " WHERE " + expression();
        if (take_word("GROUP")) {
            expect_word("BY");
            tail += " GROUP BY ";
            std::string list;
            do {
                if (!list.empty()) list += ", ";
                list += by_item();
            } while (take_symbol(","));
            if (take_word("WITH")) throw refused{"GROUP BY ... WITH ROLLUP"};
            tail += list;
        }
        if (take_word("HAVING")) tail += " HAVING " + expression();
        if (take_word("ORDER")) {
            expect_word("BY");
            std::string list;
            do {
                if (!list.empty()) list += ", ";
                list += by_item();
                if (take_word("DESC")) list += " DESC";
                else take_word("ASC");
            } while (take_symbol(","));
            tail += " ORDER BY " + list;
        }
        if (take_word("LIMIT")) {
            if (peek().kind != token_kind::number) throw refused{"LIMIT with an expression"};
            const std::string count = next().text;
            if (take_symbol(",") || take_word("OFFSET")) throw refused{"LIMIT with an offset"};
            if (count.find_first_not_of("0123456789") != std::string::npos || count == "0" ||
                count.find_first_not_of('0') == std::string::npos)
                throw refused{"LIMIT " + count};
            head += "TOP " + count + " ";
        }
        // The check option of an updatable view does not change what it reads.
        if (take_word("WITH")) {
            if (!take_word("CASCADED")) take_word("LOCAL");
            expect_word("CHECK");
            expect_word("OPTION");
        }
        if (peek().kind != token_kind::end) {
            const token& t = peek();
            throw refused{t.kind == token_kind::word ? t.text : "\"" + t.text + "\""};
        }
        sql = head;
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
        sql += " FROM " + from + tail;
        result.access_sql = sql;
        result.tables = tables_;
        return result;
    }

private:
    struct from_part {
        std::string text;
        bool join = false;  // a join, parenthesized when it becomes an operand of another
    };

    const token& peek(std::size_t ahead = 0) const { return tokens_[std::min(position_ + ahead, tokens_.size() - 1)]; }
    const token& next() {
        const token& t = peek();
        if (position_ + 1 < tokens_.size()) ++position_;
        return t;
    }
    bool is_word(const char* word, std::size_t ahead = 0) const {
        return peek(ahead).kind == token_kind::word && peek(ahead).text == word;
    }
    bool is_symbol(const char* symbol, std::size_t ahead = 0) const {
        return peek(ahead).kind == token_kind::symbol && peek(ahead).text == symbol;
    }
    bool take_word(const char* word) {
        if (!is_word(word)) return false;
        next();
        return true;
    }
    bool take_symbol(const char* symbol) {
        if (!is_symbol(symbol)) return false;
        next();
        return true;
    }
    void expect_word(const char* word) {
        if (!take_word(word)) unexpected();
    }
    void expect_symbol(const char* symbol) {
        if (!take_symbol(symbol)) unexpected();
    }
    [[noreturn]] void unexpected() const {
        const token& t = peek();
        if (t.kind == token_kind::end) throw refused{"an incomplete statement"};
        throw refused{t.kind == token_kind::word ? t.text : "\"" + t.text + "\""};
    }
    bool is_name() const { return peek().kind == token_kind::name || peek().kind == token_kind::word; }
    std::string name() {
        if (!is_name()) unexpected();
        return next().text;
    }

    std::string column_name(const std::string& column) {
        if (!access_takes_name(column)) throw refused{"the column name " + column + " that Access renames"};
        return bracketed(column);
    }
    std::string qualifier(const std::string& table) { return bracketed(table_name_ ? table_name_(table) : table); }
    void check_database(const std::string& database) {
        if (!std::equal(database.begin(), database.end(), database_.begin(), database_.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            throw refused{"a table of another database (" + database + ")"};
    }

    std::string select_item() {
        if (take_symbol("*")) return "*";
        const std::string expr = expression();
        std::string alias;
        if (take_word("AS")) alias = peek().kind == token_kind::text ? next().text : name();
        else if (peek().kind == token_kind::name || peek().kind == token_kind::text) alias = next().text;
        if (alias.empty()) return expr;
        if (!access_takes_name(alias)) throw refused{"the column name " + alias + " that Access renames"};
        aliases_[alias] = expr;
        // A column under its own name needs no alias.
        if (expr == bracketed(alias) || (expr.size() > alias.size() + 3 && expr.ends_with("." + bracketed(alias))))
            return expr;
        return expr + " AS " + bracketed(alias);
    }

    // An item of GROUP BY or ORDER BY: a select alias or position stands for its expression,
    // which Access needs.
    std::string by_item() {
        if (peek().kind == token_kind::number) throw refused{"ORDER BY or GROUP BY by position"};
        if (peek().kind == token_kind::name && !is_symbol(".", 1)) {
            auto it = aliases_.find(peek().text);
            if (it != aliases_.end()) {
                next();
                return it->second;
            }
        }
        return expression();
    }

    from_part table_reference() {
        from_part left = table_factor();
        while (true) {
            const char* kind = nullptr;
            if (take_word("JOIN") || (take_word("INNER") && (expect_word("JOIN"), true))) kind = "INNER JOIN";
            else if (take_word("LEFT")) kind = "LEFT JOIN";
            else if (take_word("RIGHT")) kind = "RIGHT JOIN";
            else if (is_word("CROSS") || is_word("NATURAL") || is_word("STRAIGHT_JOIN"))
                throw refused{peek().text + " JOIN"};
            if (!kind) return left;
            if (kind[0] != 'I') {
                take_word("OUTER");
                expect_word("JOIN");
            }
            from_part right = table_factor();
            if (is_word("USING")) throw refused{"JOIN ... USING"};
            if (!take_word("ON")) throw refused{"a join without ON"};
            const std::string condition = unwrapped(expression());
            std::string text = left.join ? "(" + left.text + ")" : left.text;
            text += std::string(" ") + kind + " " + (right.join ? "(" + right.text + ")" : right.text);
            left = {text + " ON " + condition, true};
        }
    }

    from_part table_factor() {
        if (take_symbol("(")) {
            if (is_word("SELECT")) throw refused{"a subquery"};
            from_part inner = table_reference();
            if (is_symbol(",")) throw refused{"a parenthesized table list"};
            expect_symbol(")");
            return inner;
        }
        std::string table = name();
        if (take_symbol(".")) {
            check_database(table);
            table = name();
        }
        tables_.push_back(table);
        std::string text = qualifier(table);
        std::string alias;
        if (take_word("AS")) alias = name();
        else if (peek().kind == token_kind::name) alias = next().text;
        if (!alias.empty()) {
            if (!access_takes_name(alias)) throw refused{"the table alias " + alias};
            text += " AS " + bracketed(alias);
        }
        return {text, false};
    }

    std::string expression() {
        std::string left = conjunction();
        while (take_word("OR") || take_symbol("||")) left += " OR " + conjunction();
        if (is_word("XOR")) throw refused{"XOR"};
        return left;
    }
    std::string conjunction() {
        std::string left = negation();
        while (take_word("AND") || take_symbol("&&")) left += " AND " + negation();
        return left;
    }
    std::string negation() {
        if (take_word("NOT") || take_symbol("!")) return "NOT " + negation();
        return comparison();
    }
    std::string comparison() {
        std::string left = additive();
        static const char* const operators[] = {"=", "<>", "!=", "<=", ">=", "<", ">"};
        for (const char* op : operators) {
            if (take_symbol(op)) {
                if (is_word("ANY") || is_word("ALL") || is_word("SOME")) throw refused{"a subquery"};
                return left + " " + (std::string(op) == "!=" ? "<>" : op) + " " + additive();
            }
        }
        if (is_symbol("<=>")) throw refused{"<=>"};
        if (take_word("IS")) {
            const bool negated = take_word("NOT");
            if (!take_word("NULL")) throw refused{"IS " + (peek().kind == token_kind::word ? peek().text : "")};
            return left + (negated ? " Is Not Null" : " Is Null");
        }
        const bool negated = take_word("NOT");
        const std::string not_text = negated ? " NOT" : "";
        if (take_word("LIKE")) {
            if (peek().kind != token_kind::text) throw refused{"LIKE with a pattern that is not a text"};
            const std::string pattern = access_pattern(next().text);
            if (is_word("ESCAPE")) throw refused{"LIKE ... ESCAPE"};
            return left + not_text + " LIKE " + pattern;
        }
        if (take_word("IN")) {
            expect_symbol("(");
            if (is_word("SELECT")) throw refused{"a subquery"};
            std::string list;
            do {
                if (!list.empty()) list += ", ";
                list += expression();
            } while (take_symbol(","));
            expect_symbol(")");
            return left + not_text + " IN (" + list + ")";
        }
        if (take_word("BETWEEN")) {
            std::string low = additive();
            expect_word("AND");
            return left + not_text + " BETWEEN " + low + " AND " + additive();
        }
        if (is_word("REGEXP") || is_word("RLIKE") || is_word("SOUNDS")) throw refused{peek().text};
        if (negated) unexpected();
        return left;
    }
    std::string additive() {
        std::string left = multiplicative();
        while (true) {
            const bool plus = is_symbol("+");
            if (!plus && !is_symbol("-")) return left;
            next();
            if (take_word("INTERVAL")) {
                left = date_add(left, multiplicative(), plus);
                continue;
            }
            left += plus ? " + " : " - ";
            left += multiplicative();
        }
    }
    std::string date_add(const std::string& date, const std::string& amount, bool plus) {
        if (peek().kind != token_kind::word) unexpected();
        auto unit = interval_units().find(next().text);
        if (unit == interval_units().end()) throw refused{"INTERVAL ... " + tokens_[position_ - 1].text};
        return "DateAdd(\"" + unit->second + "\", " + (plus ? amount : "-(" + amount + ")") + ", " + date + ")";
    }
    std::string multiplicative() {
        std::string left = unary();
        while (true) {
            if (take_symbol("*")) left += " * " + unary();
            else if (take_symbol("/")) left += " / " + unary();
            else if (take_word("DIV")) left += " \\ " + unary();
            else if (take_symbol("%") || take_word("MOD")) left += " Mod " + unary();
            else if (is_symbol("^") || is_symbol("|") || is_symbol("&") || is_symbol("<<") || is_symbol(">>"))
                throw refused{"the bit operator " + peek().text};
            else return left;
        }
    }
    std::string unary() {
        if (take_symbol("-")) return "-" + unary();
        if (take_symbol("+")) return unary();
        if (is_symbol("~")) throw refused{"the bit operator ~"};
        if (take_word("BINARY")) throw refused{"BINARY"};
        return primary();
    }

    std::vector<std::string> arguments() {
        std::vector<std::string> args;
        if (take_symbol(")")) return args;
        do args.push_back(expression());
        while (take_symbol(","));
        expect_symbol(")");
        return args;
    }

    std::string primary() {
        const token& t = peek();
        switch (t.kind) {
        case token_kind::text: return access_text(next().text);
        case token_kind::number: return next().text;
        case token_kind::symbol:
            if (take_symbol("(")) {
                if (is_word("SELECT") || is_word("WITH")) throw refused{"a subquery"};
                std::string inner = expression();
                if (is_symbol(",")) throw refused{"a row constructor"};
                expect_symbol(")");
                return "(" + inner + ")";
            }
            if (t.text == "@") throw refused{"a variable"};
            unexpected();
        case token_kind::end: unexpected();
        default: break;
        }
        if (t.kind == token_kind::word) {
            if (take_word("NULL")) return "Null";
            if (take_word("TRUE")) return "True";
            if (take_word("FALSE")) return "False";
            if (is_word("CASE")) return case_expression();
            if (is_word("EXISTS")) throw refused{"a subquery"};
            if (is_word("INTERVAL")) throw refused{"INTERVAL before a date"};
            if (is_symbol("(", 1)) return function_call();
        }
        return column_reference();
    }

    std::string column_reference() {
        std::vector<std::string> parts = {name()};
        while (take_symbol(".")) {
            if (take_symbol("*")) {
                if (parts.size() == 2) check_database(parts[0]);
                return qualifier(parts.back()) + ".*";
            }
            parts.push_back(name());
        }
        if (parts.size() > 3) unexpected();
        if (parts.size() == 3) {
            check_database(parts[0]);
            parts.erase(parts.begin());
        }
        if (parts.size() == 1) return column_name(parts[0]);
        return qualifier(parts[0]) + "." + column_name(parts[1]);
    }

    std::string case_expression() {
        expect_word("CASE");
        std::string operand;
        if (!is_word("WHEN")) operand = expression();
        std::string out = "Switch(";
        bool first = true;
        while (take_word("WHEN")) {
            std::string when = expression();
            expect_word("THEN");
            std::string then = expression();
            if (!operand.empty()) when = operand + " = " + when;
            out += (first ? "" : ", ") + when + ", " + then;
            first = false;
        }
        if (first) unexpected();
        if (take_word("ELSE")) out += ", True, " + expression();
        expect_word("END");
        return out + ")";
    }

    static bool known_function(const std::string& f) {
        static const char* const others[] = {
            "DATE_ADD",       "DATE_SUB", "ADDDATE", "SUBDATE",      "NOW",     "CURRENT_TIMESTAMP", "LOCALTIME",
            "LOCALTIMESTAMP", "SYSDATE",  "CURDATE", "CURRENT_DATE", "CURTIME", "CURRENT_TIME",      "DATEDIFF",
            "LOCATE",         "MOD",      "IF",      "IFNULL",       "NULLIF",  "COALESCE",          "CONCAT"};
        if (aggregates().count(f) || renamed_functions().count(f)) return true;
        for (const char* o : others)
            if (f == o) return true;
        return false;
    }

    std::string function_call() {
        const std::string function = next().text;
        if (!known_function(function)) throw refused{"the function " + function};
        expect_symbol("(");
        auto aggregate = aggregates().find(function);
        if (aggregate != aggregates().end()) {
            if (is_word("DISTINCT")) throw refused{function + "(DISTINCT ...)"};
            take_word("ALL");
            if (function == "COUNT" && take_symbol("*")) {
                expect_symbol(")");
                return "Count(*)";
            }
            std::vector<std::string> args = arguments();
            if (args.size() != 1) throw refused{function + " with " + std::to_string(args.size()) + " arguments"};
            return aggregate->second + "(" + args[0] + ")";
        }
        if (function == "TRIM" && (is_word("BOTH") || is_word("LEADING") || is_word("TRAILING")))
            throw refused{"TRIM(... FROM ...)"};
        if (function == "DATE_ADD" || function == "DATE_SUB" || function == "ADDDATE" || function == "SUBDATE") {
            std::string date = expression();
            expect_symbol(",");
            if (!take_word("INTERVAL")) throw refused{function + " without INTERVAL"};
            std::string amount = expression();
            std::string out = date_add(date, amount, function == "DATE_ADD" || function == "ADDDATE");
            expect_symbol(")");
            return out;
        }
        std::vector<std::string> args = arguments();
        auto count_is = [&](std::size_t low, std::size_t high) {
            if (args.size() < low || args.size() > high)
                throw refused{function + " with " + std::to_string(args.size()) + " arguments"};
        };
        auto renamed = renamed_functions().find(function);
        if (renamed != renamed_functions().end()) {
            if (function == "SUBSTRING" || function == "SUBSTR" || function == "MID") count_is(2, 3);
            else if (function == "LEFT" || function == "RIGHT" || function == "INSTR") count_is(2, 2);
            else if (function == "REPLACE") count_is(3, 3);
            else count_is(1, 1);
            std::string out = renamed->second + "(";
            for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
            return out + ")";
        }
        if (function == "NOW" || function == "CURRENT_TIMESTAMP" || function == "LOCALTIME" ||
            function == "LOCALTIMESTAMP" || function == "SYSDATE") {
            count_is(0, 0);
            return "Now()";
        }
        if (function == "CURDATE" || function == "CURRENT_DATE") {
            count_is(0, 0);
            return "Date()";
        }
        if (function == "CURTIME" || function == "CURRENT_TIME") {
            count_is(0, 0);
            return "Time()";
        }
        if (function == "DATEDIFF") {
            count_is(2, 2);
            return "DateDiff(\"d\", " + args[1] + ", " + args[0] + ")";
        }
        if (function == "LOCATE") {
            count_is(2, 2);
            return "InStr(" + args[1] + ", " + args[0] + ")";
        }
        if (function == "MOD") {
            count_is(2, 2);
            return "(" + args[0] + " Mod " + args[1] + ")";
        }
        if (function == "IF") {
            count_is(3, 3);
            return "IIf(" + args[0] + ", " + args[1] + ", " + args[2] + ")";
        }
        if (function == "IFNULL") {
            count_is(2, 2);
            return "IIf(" + args[0] + " Is Null, " + args[1] + ", " + args[0] + ")";
        }
        if (function == "NULLIF") {
            count_is(2, 2);
            return "IIf(" + args[0] + " = " + args[1] + ", Null, " + args[0] + ")";
        }
        if (function == "COALESCE") {
            count_is(1, 255);
            std::string out = args.back();
            for (std::size_t i = args.size() - 1; i-- > 0;)
                out = "IIf(" + args[i] + " Is Null, " + out + ", " + args[i] + ")";
            return out;
        }
        if (function == "CONCAT") {
            count_is(1, 255);
            // MySQL's CONCAT is null when any part is; Access's & treats null as empty.
            std::string any_null, joined;
            for (const std::string& arg : args) {
                joined += (joined.empty() ? "" : " & ") + arg;
                if (arg.front() == '"' || std::isdigit(static_cast<unsigned char>(arg.front()))) continue;
                any_null += (any_null.empty() ? "" : " OR ") + arg + " Is Null";
            }
            if (any_null.empty()) return "(" + joined + ")";
            return "IIf(" + any_null + ", Null, " + joined + ")";
        }
        throw refused{"the function " + function};
    }

    std::vector<token> tokens_;
    std::size_t position_ = 0;
    std::string database_;
    const std::function<std::string(const std::string&)>& table_name_;
    std::vector<std::string> tables_;
    std::map<std::string, std::string> aliases_;
};

}  // namespace

std::string view_select_of(std::string_view create_view) {
    try {
        std::vector<token> tokens = tokenize(create_view);
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind != token_kind::word || tokens[i].text != "VIEW") continue;
            std::size_t j = i + 1;
            while (j + 1 < tokens.size() && !(tokens[j].kind == token_kind::word && tokens[j].text == "AS")) ++j;
            if (j + 1 < tokens.size()) return std::string(create_view.substr(tokens[j + 1].offset));
        }
    } catch (const refused&) {}
    return std::string(create_view);
}

view_translation translate_view(std::string_view select, std::string_view database,
                                const std::function<std::string(const std::string&)>& table_name) {
    try {
        return translator(select, database, table_name).run();
    } catch (const refused& r) {
        view_translation result;
        result.refused = r.construct;
        return result;
    }
}

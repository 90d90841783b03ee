/*
 * Reads one Access SELECT statement into a query_def without parsing its expressions. tokenize
 * splits the text once into upper-cased words, bracketed names, quoted or #-delimited literals
 * kept whole, and single punctuation characters, and ends the list with an end token. parser walks
 * that list with one cursor and reads the clauses in a fixed order: SELECT with DISTINCT/TOP, the
 * select list, FROM references and joins, WHERE, GROUP BY, HAVING, ORDER BY. Each expression is
 * cut from the source text between its first token's begin and its last token's end, so its
 * spacing and case are kept. Any token that does not fit throws query_syntax with the rest of the
 * text from that token.
 */
#include "jet/query_text.hpp"

#include <cctype>

#include "jet/jet_errors.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

namespace {

// word is a run of word characters; name is a [bracketed] name; other is a quoted literal, a
// #date# or one punctuation character; end is the sentinel after the last token.
enum class kind { word, name, other, end };

// begin and end are byte offsets into the source, with end one past the last character;
// expressions and aliases are sliced from the source with them.
struct token {
    kind k = kind::end;
    std::string text;  // words in upper case, names without brackets
    std::size_t begin = 0, end = 0;
};

// Bytes with the high bit set count as word characters, so the bytes of a multibyte UTF-8 letter
// stay inside one word.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

std::vector<token> tokenize(std::string_view s) {
    std::vector<token> out;
    std::size_t i = 0;
    // The error carries the text from the current position; for an unterminated literal that
    // position has reached the end.
    auto fail = [&] { throw jet_error(jet_error_code::query_syntax, s.substr(i)); };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        token t;
        t.begin = i;
        // Brackets neither nest nor escape: the name ends at the first ']', so "[a b]" gives the
        // name "a b".
        if (c == '[') {
            const std::size_t close = s.find(']', i);
            if (close == std::string_view::npos) fail();
            t.k = kind::name;
            t.text = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"' || c == '\'' || c == '#') {
            t.k = kind::other;
            for (++i;; ++i) {
                if (i >= s.size()) fail();
                if (s[i] != c) continue;
                if (c != '#' && i + 1 < s.size() && s[i + 1] == c) {
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            // A literal's text keeps its delimiters and any doubled quotes.
            t.text = s.substr(t.begin, i - t.begin);
        } else if (word_char(c)) {
            while (i < s.size() && word_char(s[i])) ++i;
            // Words are upper-cased so keywords compare in any case; aliases and table names that
            // need the original case are sliced again from the source.
            t.k = kind::word;
            for (char w : s.substr(t.begin, i - t.begin))
                t.text += static_cast<char>(std::toupper(static_cast<unsigned char>(w)));
        } else {
            // Every other byte is its own token, so "<>" becomes two tokens.
            t.k = kind::other;
            t.text = std::string(1, c);
            ++i;
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    // The end sentinel sits at s.size(), so peek can never run past the list and a failure at the
    // end slices an empty remainder.
    token end;
    end.begin = end.end = s.size();
    out.push_back(end);
    return out;
}

// The parser keeps a view of the SQL, so that text must outlive it; at_ indexes tokens_ and never
// moves past the end sentinel.
class parser {
public:
    explicit parser(std::string_view sql) : sql_(sql), tokens_(tokenize(sql)) {}

    query_def run() {
        query_def q;
        expect_word("SELECT");
        // DISTINCTROW sets distinct as DISTINCT does; ALL is accepted and changes nothing.
        if (take_word("DISTINCT") || take_word("DISTINCTROW")) q.distinct = true;
        else take_word("ALL");
        if (take_word("TOP")) {
            const token& n = next();
            // Digits are word characters, so "10" arrives as a word; only a plain run of digits is
            // accepted as the count.
            if (n.k != kind::word || n.text.find_first_not_of("0123456789") != std::string::npos) fail(n);
            q.top = std::uint32_t(std::stoul(n.text));
            // TOP n PERCENT is rejected.
            if (is_word("PERCENT")) fail(peek());
        }
        // Each select item ends at a top-level comma or at FROM.
        do q.columns.push_back(select_item());
        while (take_other(","));
        expect_word("FROM");
        // Each comma-separated FROM item gets its own tables list, so a join's left side is looked
        // up only among the tables of its own item.
        do {
            std::vector<std::size_t> tables;
            reference(q, tables);
        } while (take_other(","));
        // WHERE ends at GROUP BY, HAVING or ORDER BY; expression also stops at any join keyword
        // and at WHERE.
        if (take_word("WHERE")) q.where = expression({"GROUP", "HAVING", "ORDER"});
        if (take_word("GROUP")) {
            expect_word("BY");
            // at_comma is set so that each GROUP BY item ends at its comma.
            do q.group_by.push_back(expression({"HAVING", "ORDER"}, true));
            while (take_other(","));
        }
        if (take_word("HAVING")) q.having = expression({"ORDER"});
        if (take_word("ORDER")) {
            expect_word("BY");
            do {
                // Each ORDER BY item ends at ASC or DESC; an item with no direction is ascending.
                query_order o{expression({"ASC", "DESC"}, true)};
                if (take_word("DESC")) o.descending = true;
                else take_word("ASC");
                q.order_by.push_back(std::move(o));
            } while (take_other(","));
        }
        // One trailing semicolon is allowed; any token after it fails.
        take_other(";");
        if (peek().k != kind::end) fail(peek());
        return q;
    }

private:
    // Looking ahead past the end yields the end sentinel.
    const token& peek(std::size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
    // Once at the sentinel the cursor stays there, so further calls keep returning the end token.
    const token& next() {
        const token& t = peek();
        if (at_ + 1 < tokens_.size()) ++at_;
        return t;
    }
    // Only word tokens match, so a bracketed [SELECT] is a name and never a keyword.
    bool is_word(const char* w, std::size_t ahead = 0) const {
        return peek(ahead).k == kind::word && peek(ahead).text == w;
    }
    bool take_word(const char* w) {
        if (!is_word(w)) return false;
        next();
        return true;
    }
    bool take_other(const char* o) {
        if (peek().k != kind::other || peek().text != o) return false;
        next();
        return true;
    }
    void expect_word(const char* w) {
        if (!take_word(w)) fail(peek());
    }
    // For the end token, begin equals the text size and the error carries an empty remainder.
    [[noreturn]] void fail(const token& t) const {
        throw jet_error(jet_error_code::query_syntax, sql_.substr(std::min(t.begin, sql_.size())));
    }

    // A join keyword (INNER/LEFT/RIGHT [OUTER] JOIN) starts here.
    bool at_join() const {
        // A bare JOIN means an inner join; INNER, LEFT or RIGHT count only when JOIN or OUTER JOIN
        // follows, so up to two tokens are read ahead.
        if (is_word("JOIN")) return true;
        if (!(is_word("INNER") || is_word("LEFT") || is_word("RIGHT"))) return false;
        return is_word("JOIN", 1) || (is_word("OUTER", 1) && is_word("JOIN", 2));
    }

    // The text of an expression up to a stop word or a "," or ")" outside parentheses. With
    // by_list, a stop word only counts when BY follows it (GROUP BY, ORDER BY) or it is one of
    // ASC/DESC; words before "(" are function names.
    std::string expression(std::initializer_list<const char*> stops, bool at_comma = false) {
        // first marks where the expression starts, both in tokens_ and, through its begin offset,
        // in the source.
        const std::size_t first = at_;
        int depth = 0;
        while (peek().k != kind::end) {
            const token& t = peek();
            // A ")" at depth 0 ends the expression and is left unread, so the caller can close its
            // own parenthesis.
            if (t.k == kind::other && depth == 0 && (t.text == ")" || t.text == ";" || (at_comma && t.text == ",")))
                break;
            // Words inside parentheses and words directly followed by "(" never stop the
            // expression.
            if (depth == 0 && t.k == kind::word && !(peek(1).k == kind::other && peek(1).text == "(")) {
                bool stop = at_join() || t.text == "WHERE";
                for (const char* s : stops)
                    if (t.text == s && (is_word("BY", 1) || (t.text != "GROUP" && t.text != "ORDER"))) stop = true;
                if (stop) break;
            }
            if (t.k == kind::other && t.text == "(") ++depth;
            if (t.k == kind::other && t.text == ")") --depth;
            next();
        }
        // An empty expression fails at the token that was found in its place.
        if (at_ == first) fail(peek());
        // The text runs from the first token's begin to the last consumed token's end, so "a  =
        // 1" keeps both double spaces.
        return std::string(sql_.substr(tokens_[first].begin, tokens_[at_ - 1].end - tokens_[first].begin));
    }

    query_column select_item() {
        const std::size_t first = at_;
        int depth = 0;
        // as_at records the last AS at depth 0; 0 means none, which works because an AS in the
        // first position is never taken as an alias marker.
        std::size_t as_at = 0;
        while (peek().k != kind::end) {
            const token& t = peek();
            if (depth == 0 && ((t.k == kind::other && t.text == ",") || (t.k == kind::word && t.text == "FROM"))) break;
            if (t.k == kind::other && t.text == "(") ++depth;
            if (t.k == kind::other && t.text == ")") --depth;
            if (depth == 0 && t.k == kind::word && t.text == "AS") as_at = at_;
            next();
        }
        if (at_ == first) fail(peek());
        query_column c;
        std::size_t last = at_ - 1;
        // The alias is taken only when AS is the second-to-last token and is not the first one. "x
        // AS y" yields alias y, while "x AS y + 1" stays one expression with no alias.
        if (as_at && as_at + 2 == at_ && as_at > first) {
            // A word alias is sliced from the source to keep its case; a bracketed alias is used
            // without its brackets.
            c.alias = tokens_[as_at + 1].k == kind::word
                          ? std::string(sql_.substr(tokens_[as_at + 1].begin,
                                                    tokens_[as_at + 1].end - tokens_[as_at + 1].begin))
                          : tokens_[as_at + 1].text;
            last = as_at - 1;
        }
        c.expression = std::string(sql_.substr(tokens_[first].begin, tokens_[last].end - tokens_[first].begin));
        return c;
    }

    std::string plain_name() {
        const token& t = next();
        if (t.k == kind::name) return t.text;
        // A bare word name is sliced from the source, so the table name keeps the case it was
        // written in.
        if (t.k == kind::word) return std::string(sql_.substr(t.begin, t.end - t.begin));
        fail(t);
    }

    // A table, a join or a parenthesized reference; the indexes of its tables in q.tables are
    // added to tables.
    void reference(query_def& q, std::vector<std::size_t>& tables) {
        // The first factor fills tables; each join then appends its right table.
        factor(q, tables);
        while (at_join()) {
            query_join_kind join_kind = query_join_kind::inner;
            if (take_word("LEFT")) join_kind = query_join_kind::left;
            else if (take_word("RIGHT")) join_kind = query_join_kind::right;
            else take_word("INNER");
            take_word("OUTER");
            expect_word("JOIN");
            std::vector<std::size_t> right;
            factor(q, right);
            // The right side of a join must be a single table; a parenthesized join there fails.
            if (right.size() != 1) fail(peek());
            expect_word("ON");
            query_join j;
            j.kind = join_kind;
            j.condition = expression({"GROUP", "HAVING", "ORDER"});
            j.right = label(q.tables[right.front()]);
            // By default the left table is the one read last. The loop below replaces it with the
            // first left-side table whose label the condition qualifies, so for "a JOIN b ON
            // a.k=b.k JOIN c ON a.x=c.x" the second join's left is a.
            j.left = label(q.tables[tables.back()]);
            // The left side's table that the condition names.
            for (std::size_t i : tables) {
                const std::string l = label(q.tables[i]);
                if (names(j.condition, l)) {
                    j.left = l;
                    break;
                }
            }
            q.joins.push_back(std::move(j));
            // The right table is added only after the search, so it becomes part of the left side
            // of any later join.
            tables.push_back(right.front());
        }
    }

    void factor(query_def& q, std::vector<std::size_t>& tables) {
        if (take_other("(")) {
            // A subquery in FROM is rejected.
            if (is_word("SELECT")) fail(peek());
            reference(q, tables);
            if (!take_other(")")) fail(peek());
            return;
        }
        query_table t{plain_name(), {}};
        if (take_word("AS")) t.alias = plain_name();
        else if (peek().k == kind::name) t.alias = plain_name();
        tables.push_back(q.tables.size());
        q.tables.push_back(std::move(t));
    }

    static std::string label(const query_table& t) { return t.alias.empty() ? t.name : t.alias; }

    // Whether the condition qualifies a column by this table: [t]. or t. outside texts.
    bool names(const std::string& condition, const std::string& table) const {
        // The condition is tokenized again so that a "t." inside a quoted literal does not count.
        // The comparison ignores case, so "T.id" matches a table labelled t.
        std::vector<token> ts = tokenize(condition);
        for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
            if (ts[i + 1].k != kind::other || ts[i + 1].text != ".") continue;
            const std::string n =
                ts[i].k == kind::name ? ts[i].text : condition.substr(ts[i].begin, ts[i].end - ts[i].begin);
            if ((ts[i].k == kind::name || ts[i].k == kind::word) && tk_equal_nocase(n, table)) return true;
        }
        return false;
    }

    std::string_view sql_;
    std::vector<token> tokens_;
    std::size_t at_ = 0;
};

}  // namespace

// A new parser is built for each call, so calls share no state.
query_def parse_select_sql(std::string_view sql) { return parser(sql).run(); }

}  // namespace jet

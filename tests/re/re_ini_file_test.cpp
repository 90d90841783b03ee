/*
 * Checks re_ini_file, which reads a stream of lines into named sections of key and value pairs and
 * reports through valid whether the whole text followed the rules. Tests build inputs in
 * istringstreams and check the parsed sections, the line rules, the length limit, stream failures
 * and null arguments. A last test feeds thousands of randomly damaged profiles through the parser.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "re/re_ini_file.hpp"
#include "support/assertion_text.hpp"
#include "support/mutation.hpp"
#include "tk/tk_exception.hpp"

namespace {

using vkp::test::assertion_text;

// Mixes a comment, an empty line, blanks after a value and section names that sort differently as
// text and as numbers.
const char* profile =
    "# session profile\n"
    "[MySQL settings]\n"
    "host = db.example.org \n"
    "user=ann\n"
    "\n"
    "[database 2]\n"
    "src=shop\n"
    "dest=/home/ann/shop.mdb\n"
    "[database 10]\n"
    "src=crm\n";

// Parses the text and keeps only whether it was valid.
bool valid(const std::string& text) {
    std::istringstream in(text);
    return re_ini_file(in).valid();
}

}  // namespace

// Sections come back in string order, so "database 10" sorts before "database 2"; the trailing
// blank of a value is trimmed.
TEST(re_ini_file, reads_sections_in_name_order_with_values) {
    std::istringstream in(profile);
    const re_ini_file ini(in);
    ASSERT_TRUE(ini.valid());
    std::vector<std::string> names;
    for (const auto& [name, section] : ini.sections()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"MySQL settings", "database 10", "database 2"}));
    EXPECT_EQ(ini.count(), 3u);
    const re_ini_section* mysql = ini.find("MySQL settings");
    ASSERT_NE(mysql, nullptr);
    EXPECT_EQ(*mysql->find("host"), "db.example.org");
    EXPECT_EQ(mysql->find("absent"), nullptr);
    EXPECT_EQ(*ini.find("database 2")->find("dest"), "/home/ann/shop.mdb");
}

// The key ends at the last equals sign, so "a=b=c" gives key "a=b"; either the key or the value
// may be empty.
TEST(re_ini_file, key_and_value_rules) {
    struct {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"key = value ", "key", "value"},
        {"a=b=c", "a=b", "c"},
        {"=v", "", "v"},
        {"k=", "k", ""},
        {"\tk\t=\tv\t", "k\t", "\tv\t"},  // the pattern drops leading white space; trimming only blanks
        {"k=v\r", "k", "v"},              // CR LF line ends
    };
    for (const auto& c : cases) {
        std::istringstream in(std::string("[s]\n") + c.line + "\n");
        const re_ini_file ini(in);
        ASSERT_TRUE(ini.valid()) << c.line;
        const std::string* value = ini.find("s")->find(c.key);
        ASSERT_NE(value, nullptr) << c.line;
        EXPECT_EQ(*value, c.value) << c.line;
    }
    // With a repeated key, the first value is kept.
    std::istringstream in("[s]\nk=first\nk=second\n");
    EXPECT_EQ(*re_ini_file(in).find("s")->find("k"), "first");
}

// The name runs from the first '[' to the last ']' with blanks trimmed, so "[a]b]" gives "a]b";
// white space, tabs included, may surround a header.
TEST(re_ini_file, section_header_names) {
    struct {
        const char* line;
        const char* name;
    } cases[] = {{"[ db ]", "db"}, {"  [x] ", "x"}, {"[a]b]", "a]b"}, {"[]", ""}, {"\t[t]\t", "t"}};
    for (const auto& c : cases) {
        std::istringstream in(std::string(c.line) + "\nk=v\n");
        const re_ini_file ini(in);
        ASSERT_TRUE(ini.valid()) << c.line;
        EXPECT_NE(ini.find(c.name), nullptr) << c.line;
    }
}

// Line length counts characters without the line feed or a trailing CR: 254 pass and 255 fail,
// comments included. A line of blanks is neither empty nor a comment and makes the file invalid,
// and a comment may be indented with spaces but not with a tab.
TEST(re_ini_file, validity_of_whole_files) {
    struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"# only a comment\n\n", true},
        {"[s]\n   \n", false},   // blanks only: not empty, not a comment
        {"[s]\n\nk=v\n", true},  // an empty line is skipped
        {"[s]\n   # note\n", true},
        {"[s]\n\t# note\n", false},
        {"[s]\nk=v\n[s]\nj=w\n", false},  // the same section twice
        {"k=v\n[s]\n", false},            // a key before the first header
        {"[s]\nno equals sign\n", false},
        {"[s]\nk=v", true},                                  // no line feed at the end
        {"[s]\n" + std::string(250, 'k') + "=v\n", true},    // 252 characters
        {"[s]\nk=" + std::string(252, 'v') + "\n", true},    // 254 characters
        {"[s]\nk=" + std::string(252, 'v') + "\r\n", true},  // 254 and a CR LF
        {"[s]\nk=" + std::string(253, 'v') + "\n", false},   // 255 characters
        {"[s]\n# " + std::string(300, 'c') + "\n", false},   // even a long comment
        {"[s]\nk=" + std::string(100000, 'v'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid(c.text), c.valid) << c.text.substr(0, 40);
}

// A stream that is already failing, or one whose buffer throws part way, must end in an invalid
// file; the exception does not escape the constructor.
TEST(re_ini_file, failing_stream_ends_parse_as_invalid) {
    std::istringstream closed("[s]\nk=v\n");
    closed.setstate(std::ios::failbit);
    EXPECT_FALSE(re_ini_file(closed).valid());

    // A stream whose buffer fails part way.
    struct failing_buffer : std::streambuf {
        std::string data = "[s]\nk=v\nj=";
        size_t pos = 0;
        // underflow shows the current character without moving on and throws once the data is used
        // up; uflow consumes the character.
        int_type underflow() override {
            if (pos < data.size()) return traits_type::to_int_type(data[pos]);
            throw std::ios_base::failure("read error");
        }
        int_type uflow() override {
            const int_type c = underflow();
            ++pos;
            return c;
        }
    } buffer;
    std::istream in(&buffer);
    EXPECT_FALSE(re_ini_file(in).valid());
}

TEST(re_ini_file, line_tests_and_null_contracts) {
    EXPECT_TRUE(re_ini_file::is_comment_line("   #x"));
    EXPECT_FALSE(re_ini_file::is_comment_line("\t#x"));
    EXPECT_FALSE(re_ini_file::is_comment_line("   "));
    EXPECT_TRUE(re_ini_file::is_section_header(" [a] "));
    EXPECT_FALSE(re_ini_file::is_section_header("[a] x"));
    // Builds the full text that tk_mail_assertion gives for this module and a position, to compare
    // against each report below.
    auto code = [](int line) { return std::string(tk_mail_assertion("re_ini_f", line).what()); };
    EXPECT_EQ(assertion_text([] { re_ini_file::is_comment_line(static_cast<const char*>(nullptr)); }), code(130));
    EXPECT_EQ(assertion_text([] { re_ini_file::is_section_header(static_cast<const char*>(nullptr)); }), code(145));
    EXPECT_EQ(assertion_text([] { re_ini_section s(std::vector<std::string>{}); }), code(54));
}

// Arbitrary damage to a valid profile never crashes or hangs the parser, and a file reported
// valid never carries a line longer than the limit.
TEST(re_ini_file, mutated_files_are_parsed_safely) {
    // A fixed seed makes the damage the same on each run.
    std::mt19937 rng(19700101);
    const vkp::test::byte_mutation mutate{
        std::string("[]=#\n\r \t\0\xff", 10) + "abc", 6, 8,
        [](std::mt19937& r, const std::string&) { return std::string(r() % 300, static_cast<char>('a' + r() % 26)); }};
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = mutate(profile, rng);
        std::istringstream in(text);
        const re_ini_file ini(in);
        if (!ini.valid()) continue;
        ++accepted;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // The CR is removed because the limit does not count it.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ASSERT_LE(line.size(), re_ini_file::max_line_length) << "round " << round;
        }
    }
    // At least one accepted file shows that the length check actually ran.
    EXPECT_GT(accepted, 0);
}

/*
 * Tests the REGEDIT4 text reader and writer. parse builds a document from file text. find returns
 * a typed value, a type code plus raw data bytes, for a key and value name matched without case.
 * set changes or adds a single value line, and render returns the text with every other line kept
 * byte for byte. Lines the reader cannot understand stay in the output and are never returned by
 * find. Text without the REGEDIT4 header is not recognised, and both reads and writes are refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/mutation.hpp"
#include "tk/tk_reg_document.hpp"

namespace {

constexpr const char* key = "HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO";

// The sample covers each form the reader handles: escaped quotes and backslashes, dword, hex(n)
// with a backslash continuation line, the default value @, a comment, a second key, and an unknown
// type word.
const char* sample =
    "REGEDIT4\r\n"
    "\r\n"
    "; kept comment\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"x\"=\"other\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO]\r\n"
    "\"logfile path\"=\"C:\\\\runs\\\\a \\\"b\\\".log\"\r\n"
    "\"silent\"=dword:00000001\r\n"
    "\"advanced\"=\"1\"\r\n"
    "\"short\"=hex(4):01,00\r\n"
    "\"list\"=hex(7):61,00,62,00,\\\r\n"
    "  00\r\n"
    "\"expand\"=hex(2):25,48,4f,4d,45,25,00\r\n"
    "@=\"default\"\r\n"
    "\"unknown\"=future:thing\r\n";

}  // namespace

// Text values come back with a terminating NUL in their data. hex(4) keeps only the two bytes
// given yet reads as a dword, and the unknown type word yields nothing.
TEST(tk_reg_document, reads_typed_values) {
    const tk_reg_document doc = tk_reg_document::parse(sample);
    ASSERT_TRUE(doc.recognised());
    struct {
        const char* name;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"logfile path", tk_reg_sz, std::string("C:\\runs\\a \"b\".log\0", 18)},
        {"SILENT", tk_reg_dword, std::string("\1\0\0\0", 4)},
        {"advanced", tk_reg_sz, std::string("1\0", 2)},
        {"short", tk_reg_dword, std::string("\1\0", 2)},
        {"list", tk_reg_multi_sz, std::string("a\0b\0\0", 5)},
        {"expand", tk_reg_expand_sz, std::string("%HOME%\0", 7)},
        {"", tk_reg_sz, std::string("default\0", 8)},
    };
    for (const auto& c : cases) {
        const auto v = doc.find(key, c.name);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->data, c.data) << c.name;
    }
    // Value x belongs to the other key, so it is not found under this one. Under its own key,
    // written in lower case, it is found.
    EXPECT_FALSE(doc.find(key, "unknown"));
    EXPECT_FALSE(doc.find(key, "x"));
    EXPECT_TRUE(doc.find("hkey_current_user\\software\\other", "x"));
}

// Replacing a value rewrites its line in place, even when the type changes from text to dword. A
// new name is added after the key's existing lines, here the end of the text, with its quote and
// backslash escaped.
TEST(tk_reg_document, set_changes_only_its_value) {
    tk_reg_document doc = tk_reg_document::parse(sample);
    ASSERT_TRUE(doc.set(key, "silent", tk_reg_value::dword(0)));
    ASSERT_TRUE(doc.set(key, "advanced", tk_reg_value::dword(1)));
    ASSERT_TRUE(doc.set(key, "new", tk_reg_value::text("a\"b\\c")));
    const std::string out = doc.render();
    std::string expected = sample;
    // 23 and 14 are the lengths of the two old lines being replaced.
    expected.replace(expected.find("\"silent\"=dword:00000001"), 23, "\"silent\"=dword:00000000");
    expected.replace(expected.find("\"advanced\"=\"1\""), 14, "\"advanced\"=dword:00000001");
    expected += "\"new\"=\"a\\\"b\\\\c\"\r\n";
    EXPECT_EQ(out, expected);
    const tk_reg_document again = tk_reg_document::parse(out);
    EXPECT_EQ(again.find(key, "new"), tk_reg_value::text("a\"b\\c"));
    // The multi-string spread over a continuation line reads the same after rendering, so the set
    // calls left it intact.
    EXPECT_EQ(again.find(key, "list"), doc.find(key, "list"));
}

// An empty document gains the header and the key section on its first set. render then uses bare
// "\n" line ends, unlike the sample's "\r\n".
TEST(tk_reg_document, new_section_and_values_round_trip) {
    tk_reg_document doc;
    const tk_reg_value values[] = {
        tk_reg_value::text(""),
        tk_reg_value::text("line\nbreak"),  // cannot be a quoted text: written as bytes
        tk_reg_value::text(std::string("a\0b", 3)),
        tk_reg_value::dword(0xDEADBEEF),
        tk_reg_value{tk_reg_binary, std::string("\x00\xff", 2)},
        tk_reg_value{0x20, ""},
    };
    for (size_t i = 0; i < std::size(values); ++i) ASSERT_TRUE(doc.set(key, "v" + std::to_string(i), values[i]));
    // A name containing a line break cannot be written, so set returns false.
    EXPECT_FALSE(doc.set(key, "bad\nname", tk_reg_value::dword(1)));
    const tk_reg_document back = tk_reg_document::parse(doc.render());
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(back.find(key, "v" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(doc.render().substr(0, 10), "REGEDIT4\n\n");
}

// Each line is broken in one way: an unterminated quote, too many digits, non-hex digits,
// one-digit bytes, a non-hex type code, trailing text, an unknown escape, an unquoted name, a name
// with no value, or a bare minus. find ignores such a line, render keeps it, and set adds a
// readable line beside it.
TEST(tk_reg_document, malformed_lines_are_kept_but_not_read) {
    const char* lines[] = {
        "\"a\"=\"unterminated", "\"a\"=dword:123456789",    "\"a\"=dword:xyz", "\"a\"=hex:1,2", "\"a\"=hex(zz):00",
        "\"a\"=\"x\" trailing", "\"a\"=\"bad \\n escape\"", "a=plain",         "\"a\"",         "\"a\"=-",
    };
    for (const char* line : lines) {
        const std::string text = std::string("REGEDIT4\n[K]\n") + line + "\n";
        tk_reg_document doc = tk_reg_document::parse(text);
        EXPECT_FALSE(doc.find("K", "a")) << line;
        EXPECT_EQ(doc.render(), text) << line;
        ASSERT_TRUE(doc.set("K", "a", tk_reg_value::dword(5)));
        // The broken line survives the set, and reparsing returns the new dword, so the added line
        // is the one read.
        EXPECT_NE(doc.render().find(line), std::string::npos) << line;
        EXPECT_EQ(tk_reg_document::parse(doc.render()).find("K", "a"), tk_reg_value::dword(5)) << line;
    }
}

// A section that looks valid is still ignored without REGEDIT4 first, and the version 5.00 header
// is not accepted either.
TEST(tk_reg_document, text_without_header_is_not_recognised) {
    for (const char* text : {"", "garbage", "[K]\n\"a\"=dword:1\n", "Windows Registry Editor Version 5.00\n"}) {
        tk_reg_document doc = tk_reg_document::parse(text);
        EXPECT_FALSE(doc.recognised()) << text;
        EXPECT_FALSE(doc.find("K", "a")) << text;
        EXPECT_FALSE(doc.set("K", "a", tk_reg_value::dword(1))) << text;
    }
}

// Arbitrary damage to a valid file never crashes the reader, and what it reads back after a
// write is what was written.
TEST(tk_reg_document, mutated_files_never_break_reading_or_writing) {
    // A fixed seed makes every run apply the same sequence of mutations, so a failure can be
    // replayed from its round number.
    const std::string base = sample;
    std::mt19937 rng(20240611);
    const vkp::test::byte_mutation mutate{
        "\"\\=[]:,@;-\r\n\0 \tdwordhex()0123456789abcdefREGEDIT4\xff\x80", 8, 6,
        [](std::mt19937& r, const std::string& text) { return text.substr(r() % (text.size() + 1), r() % 40); }};
    for (int round = 0; round < 4000; ++round) {
        const std::string text = mutate(base, rng);
        tk_reg_document doc = tk_reg_document::parse(text);
        (void)doc.find(key, "silent");
        (void)doc.find(key, "list");
        // Only recognised documents must accept set. For the rest, reading without a crash is all
        // that is checked.
        if (!doc.recognised()) continue;
        ASSERT_TRUE(doc.set(key, "silent", tk_reg_value::dword(7))) << round;
        const tk_reg_document back = tk_reg_document::parse(doc.render());
        EXPECT_EQ(back.find(key, "silent"), tk_reg_value::dword(7)) << "round " << round << ":\n" << text;
    }
}

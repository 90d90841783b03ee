/*
 * Tests how ole_date parses text through its numbered formats, and how ole_guid_extractor finds a
 * braced GUID after the word "guid". Each date case gives the expected kind, all six fields and
 * the normalised text. A format that fails partway keeps the fields it already wrote, which is why
 * several rows expect leftover numbers. The trace tests capture the log to check the messages each
 * parser writes.
 */
#include "ole/ole_date.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ole/ole_guid_extractor.hpp"
#include "ole_test_support.hpp"

namespace {

// normalised is what text() returns; it is empty for every invalid case.
struct date_case {
    const char* text;
    ole_date::kind kind;
    int year, month, day, hour, minute, second;
    const char* normalised;
};

TEST(OleDate, Patterns) {
    // Further odd rows: with AM, hour 12 stays 12. "T" ends the date, so the time after it is
    // dropped. Fields are not range-checked ("2003-13-75"). Fractional seconds make the whole text
    // invalid. "2003-08" leaves 2003 in four fields.
    const date_case cases[] = {
        {"2003-08-01 14:05:09", ole_date::date_and_time, 2003, 8, 1, 14, 5, 9, "2003-08-01 14:05:09"},
        {"2003-08-01", ole_date::date_only, 2003, 8, 1, 0, 0, 0, "2003-08-01"},
        {"  2003-08-01  ", ole_date::date_only, 2003, 8, 1, 0, 0, 0, "2003-08-01"},
        {"08/01/2003 02:05:09 PM", ole_date::date_and_time, 2003, 8, 1, 14, 5, 9, "2003-08-01 14:05:09"},
        {"08/01/2003 02:05:09 pm", ole_date::date_and_time, 2003, 8, 1, 14, 5, 9, "2003-08-01 14:05:09"},
        {"12:30:00 PM", ole_date::time_only, 12, 12, 12, 12, 30, 0, "12:30:00"},
        {"12:30:00 AM", ole_date::time_only, 12, 12, 12, 12, 30, 0, "12:30:00"},
        {"01.08.2003", ole_date::date_only, 2003, 8, 1, 0, 0, 0, "2003-08-01"},
        {"01.08.2003 7:08:09", ole_date::date_and_time, 2003, 8, 1, 7, 8, 9, "2003-08-01 07:08:09"},
        {"15-01-2003", ole_date::date_only, 2003, 1, 15, 0, 0, 0, "2003-01-15"},
        {"2003.08.01", ole_date::date_only, 2003, 8, 1, 0, 0, 0, "2003-08-01"},
        // Attempts 1 to 3 each read the first number before failing, into year, month, day.
        {"10:20:30", ole_date::time_only, 10, 10, 10, 10, 20, 30, "10:20:30"},
        {"2003-08-01T14:05:09", ole_date::date_only, 2003, 8, 1, 0, 0, 0, "2003-08-01"},
        {"0000-00-00", ole_date::date_only, 0, 0, 0, 0, 0, 0, "0000-00-00"},
        {"0000-00-00 00:00:00", ole_date::date_and_time, 0, 0, 0, 0, 0, 0, "0000-00-00 00:00:00"},
        {"2003-13-75", ole_date::date_only, 2003, 13, 75, 0, 0, 0, "2003-13-75"},
        {"2003", ole_date::invalid, 0, 0, 0, 0, 0, 0, ""},
        {"2003-08-01 14:05:09.123456", ole_date::invalid, 0, 0, 0, 0, 0, 0, ""},
        {"", ole_date::invalid, 0, 0, 0, 0, 0, 0, ""},
        {"hello world", ole_date::invalid, 0, 0, 0, 0, 0, 0, ""},
        {"2003-08", ole_date::invalid, 2003, 2003, 2003, 2003, 0, 0, ""},
    };
    // Every field is compared separately, with the input text as the message, so one failing row
    // names which field went wrong.
    for (const date_case& c : cases) {
        ole_date d(c.text);
        EXPECT_EQ(d.date_time_kind(), c.kind) << c.text;
        EXPECT_EQ(d.year(), c.year) << c.text;
        EXPECT_EQ(d.month(), c.month) << c.text;
        EXPECT_EQ(d.day(), c.day) << c.text;
        EXPECT_EQ(d.hour(), c.hour) << c.text;
        EXPECT_EQ(d.minute(), c.minute) << c.text;
        EXPECT_EQ(d.second(), c.second) << c.text;
        EXPECT_EQ(d.text(), c.normalised) << c.text;
    }
}

TEST(OleDate, Traces) {
    ole_test::trace_capture trace;
    // The spaces are trimmed and PM adds 12 to the hour, 10 + 12 = 22; the time matches only on
    // the fourth format tried.
    ole_date d(" 10:20:30 PM ");
    EXPECT_EQ(d.hour(), 22);
    std::vector<std::string> expected{"ole_date::ole_date(' 10:20:30 PM ')",
                                      "After tk_trim: 10:20:30 PM",
                                      "Again buf1=10:20:30",
                                      "Trying format #1...",
                                      "Trying format #2...",
                                      "Trying format #3...",
                                      "Trying format #4..."};
    // Compares the whole log in order, so any trace line added to the constructor breaks this
    // test.
    EXPECT_EQ(trace.lines(), expected);
    ole_date bad("x");
    EXPECT_TRUE(trace.contains("Invalid date/time format: 'x'"));
}

// The result is "0x" followed by the GUID's hex digits, with braces and dashes removed. Texts
// below a minimum length are not searched at all: the 48-character case is read, the 44-character
// one is not. Only the first brace after the word counts, and a GUID that comes before the word is
// ignored.
TEST(GuidExtractor, FindsTheBracedGuidAfterTheWord) {
    const std::string guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    const std::string digits = "0x6B29FC40CA471067B31D00DD010662DA";
    struct guid_case {
        std::string text;
        std::string result;
    };
    const guid_case cases[] = {
        {"this guid " + guid, digits},  // 48 characters
        {"the column holds GUID " + guid + " as text", digits},
        {"guid " + guid + " and guid {00000000-0000-0000-0000-000000000000}", digits},
        {"x guid" + guid, ""},  // 44 characters: too short to be looked at
        {"a text long enough to be searched but without the word", ""},
        {"a long text that names a guid but has no brace at all in it", ""},
        {"a text long enough, it names a guid {6B29FC40-CA47-1067-B31D", ""},  // truncated
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA} comes before the guid", ""},
    };
    // In the check after this loop the groups are cut at fixed offsets, and the characters are
    // never tested for being hex. From "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ}" it takes
    // "01234567", skips "8", takes "9ABC", skips "D", "EFGH", skips "I", "JKLM", skips "N", and
    // finally "OPQRSTUVWXYZ".
    for (const guid_case& c : cases) EXPECT_EQ(ole_guid_extractor(c.text).get_guid(), c.result) << c.text;
    // Exactly 37 characters after the brace are enough; the groups are taken by position.
    EXPECT_EQ(ole_guid_extractor("some padding text with guid {0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ}").get_guid(),
              "0x01234567"
              "9ABC"
              "EFGH"
              "JKLM"
              "OPQRSTUVWXYZ");
}

TEST(GuidExtractor, Traces) {
    ole_test::trace_capture trace;
    // The padding before the word is 32 characters long, the first number in the expected trace
    // line.
    ole_guid_extractor("padding padding padding padding guid {6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_TRUE(trace.contains("Locating 'guid' (32 : -1)"));
}

}  // namespace

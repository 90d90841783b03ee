/*
 * Exercises the process-wide logger. A tk_logger object holds the file path, the enabled flag, the
 * level threshold and the time-stamp flag, and the free functions tk_log and tk_log_text and the
 * TK_LOG macro write through it. The tests pin down when the file is emptied: at construction if
 * enabled, or on the first call after enabling, but not while another run holds a shared flock on
 * it. They also check that every written line ends in CRLF and that a second logger is refused
 * while one exists. Each test works in its own scratch directory, so files never carry over
 * between tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"

namespace {

// Reads the whole file in binary mode so CRLF endings reach the comparison unchanged.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file's contents in binary mode, so "\r\n" is stored exactly as given. The temporary
// stream flushes and closes at the end of the statement.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// A logger built disabled neither empties nor appends: formatted and ready-made calls are both
// dropped, and truncated() reports that no emptying took place.
TEST(tk_log, disabled_log_leaves_an_existing_file_untouched) {
    vkp::test::scratch_dir dir;
    write_file(dir / "t.log", "old\r\n");
    // Arguments as the tests use them: path, enabled flag, level threshold, time-stamp flag.
    tk_logger log(dir / "t.log", false, 3, false);
    tk_log(3, "result %d", 1);
    tk_log_text(3, "text");
    EXPECT_EQ(read_file(dir / "t.log"), "old\r\n");
    EXPECT_FALSE(log.truncated());
}

// Enabling alone leaves the file as it is. The first log call afterwards empties it, even though
// that call's level 1 is under the threshold 3 and writes nothing itself.
TEST(tk_log, first_call_after_enabling_empties_the_file_even_below_threshold) {
    vkp::test::scratch_dir dir;
    write_file(dir / "t.log", "old\r\n");
    tk_logger log(dir / "t.log", false, 3, false);
    log.set_enabled(true);
    tk_log(1, "trace");
    EXPECT_EQ(read_file(dir / "t.log"), "");
    // Each written line gets "\r\n". A message that already ends in "\n" comes out as
    // "...2024\r\n\r\n": its own newline becomes CRLF and the line ending is added after it.
    tk_log(3, "Converting table %s (%d records)", "orders", 12);
    tk_log(2, "not written");
    tk_log(3, "Conversion started on %02d/%02d/%04d\n", 1, 2, 2024);
    EXPECT_EQ(read_file(dir / "t.log"),
              "Converting table orders (12 records)\r\nConversion started on 01/02/2024\r\n\r\n");
}

// With the enabled flag set at construction, the emptying happens in the constructor, before any
// log call.
TEST(tk_log, enabled_at_construction_empties_at_once) {
    vkp::test::scratch_dir dir;
    write_file(dir / "t.log", "old");
    tk_logger log(dir / "t.log", true, 3, false);
    EXPECT_EQ(read_file(dir / "t.log"), "");
}

// A log another run is writing (it holds its shared lock) is appended to, not emptied; the
// lock this logger holds keeps the next run from emptying it in turn.
TEST(tk_log, a_log_in_use_by_another_run_is_appended_to) {
    vkp::test::scratch_dir dir;
    write_file(dir / "t.log", "other run\r\n");
    // A separate descriptor taking LOCK_SH makes the file appear in use by another run when the
    // logger opens it.
    const int other = ::open((dir / "t.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    {
        tk_logger log(dir / "t.log", true, 3, false);
        tk_log(3, "this run");
        // The other run's text stays, and this run's line follows it.
        EXPECT_EQ(read_file(dir / "t.log"), "other run\r\nthis run\r\n");
        ::close(other);
        const int next = ::open((dir / "t.log").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(next, LOCK_EX | LOCK_NB), 0) << "this run holds it";
        ::close(next);
    }
}

// Switching to b.log and re-enabling both append rather than empty: b.log keeps its earlier text,
// a.log keeps only the line written before the switch, and the line logged while disabled goes
// nowhere.
TEST(tk_log, later_name_change_and_re_enabling_append) {
    vkp::test::scratch_dir dir;
    write_file(dir / "b.log", "kept\r\n");
    tk_logger log(dir / "a.log", true, 3, false);
    tk_log(3, "one");
    log.set_file_name(dir / "b.log");
    tk_log(3, "two");
    log.set_enabled(false);
    tk_log(3, "dropped");
    log.set_enabled(true);
    tk_log(3, "three");
    EXPECT_EQ(read_file(dir / "a.log"), "one\r\n");
    EXPECT_EQ(read_file(dir / "b.log"), "kept\r\ntwo\r\nthree\r\n");
}

// tk_log_text does not treat its text as a format, so percent signs and specifiers are copied as
// they stand. The level threshold still applies to it.
TEST(tk_log, ready_made_text_is_written_verbatim) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "t.log", true, 3, false);
    tk_log_text(3, "100% done, %d %s");
    tk_log_text(1, "below threshold");
    EXPECT_EQ(read_file(dir / "t.log"), "100% done, %d %s\r\n");
}

// TK_LOG evaluates its arguments only when a line will be written. It skips them when no logger
// exists, when the logger is disabled, and when the level is under the threshold. The call with no
// arguments checks that the macro accepts a bare format.
TEST(tk_log, macro_evaluates_arguments_only_for_written_lines) {
    vkp::test::scratch_dir dir;
    int evaluated = 0;
    auto costly = [&] {
        ++evaluated;
        return "value";
    };
    TK_LOG(3, "no log object %s", costly());
    tk_logger log(dir / "t.log", false, 3, false);
    TK_LOG(3, "disabled %s", costly());
    log.set_enabled(true);
    TK_LOG(2, "below %s", costly());
    EXPECT_EQ(evaluated, 0);
    TK_LOG(3, "written %s", costly());
    TK_LOG(3, "no arguments");
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(read_file(dir / "t.log"), "written value\r\nno arguments\r\n");
}

// With the time-stamp flag, each line starts with three colon-separated two-digit fields and one
// space. The regex fixes only the digit layout, not the value ranges.
TEST(tk_log, time_stamp_prefixes_each_line) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "t.log", true, 1, true);
    tk_log(1, "x");
    EXPECT_TRUE(std::regex_match(read_file(dir / "t.log"), std::regex("\\d\\d:\\d\\d:\\d\\d x\r\n")));
}

// A single line of over 100000 characters must come out whole, brackets and CRLF included.
TEST(tk_log, long_lines_are_written_whole) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "t.log", true, 3, false);
    const std::string big(100000, 'v');
    tk_log(3, "[%s]", big.c_str());
    EXPECT_EQ(read_file(dir / "t.log"), "[" + big + "]\r\n");
}

// The parent folder does not exist, so the file cannot be opened. truncated() is still true, and
// later calls drop their lines without throwing.
TEST(tk_log, unwritable_file_drops_lines_silently) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "missing" / "t.log", true, 3, false);
    EXPECT_TRUE(log.truncated());
    EXPECT_NO_THROW(tk_log(3, "lost"));
}

// With no path given, the file name is tk_get_module_name() with ".log" appended.
TEST(tk_log, default_file_is_program_path_with_log) {
    tk_logger log(std::nullopt, false, 3, false);
    EXPECT_EQ(log.file_name(), tk_get_module_name() + ".log");
}

// Constructing a second logger while the first is alive throws tk_mail_assertion from that
// constructor.
TEST(tk_log, second_logger_is_an_assertion) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "t.log", false, 3, false);
    EXPECT_THROW(tk_logger(dir / "u.log", false, 3, false), tk_mail_assertion);
}

// A file counts only when its very first bytes are the marker followed by a space. Whatever
// follows the space, and whichever line ending is used, does not matter. Missing files and
// directories give false instead of failing.
TEST(tk_log, installer_log_detection) {
    vkp::test::scratch_dir dir;
    struct {
        const char* content;
        bool expected;
    } cases[] = {
        {"***  Installation Started 01/02/2003 10:00:00\r\nmore", true},
        {"***  Installation Started \n", true},
        {"***  Installation Started\n", false},
        {"x***  Installation Started 01/02/2003\n", false},
        {"\n***  Installation Started 01/02/2003\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        write_file(dir / "i.log", c.content);
        EXPECT_EQ(tk_is_install_log(dir / "i.log"), c.expected) << c.content;
    }
    EXPECT_FALSE(tk_is_install_log(dir / "absent.log"));
    EXPECT_FALSE(tk_is_install_log(dir.path()));
}

// Two threads each write 200 lines of 3000 characters. Every line read back must be one writer's
// full text plus the "\r" that getline leaves, so no two lines interleave. The count of 400 shows
// none was lost.
TEST(tk_log, lines_of_two_threads_stay_whole) {
    vkp::test::scratch_dir dir;
    tk_logger log(dir / "t.log", false, 3, false);
    log.set_enabled(true);
    const std::string a(3000, 'a'), b(3000, 'b');
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) tk_log_text(3, a);
    });
    for (int i = 0; i < 200; ++i) tk_log_text(3, b);
    other.join();
    std::istringstream lines(read_file(dir / "t.log"));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) EXPECT_TRUE(line == a + "\r" || line == b + "\r");
    EXPECT_EQ(count, 400);
}

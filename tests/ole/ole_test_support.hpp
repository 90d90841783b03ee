// Helpers of the value-layer tests: capturing the trace log, checking assertion reports, and
// building calendar records.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ole/ole_variant_time.hpp"
#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace ole_test {

// A trace log written to a scratch file at the given threshold while the capture lives.
class trace_capture {
public:
    explicit trace_capture(int threshold = 1) : log_((dir_ / "trace.log").string(), true, threshold, false) {}

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream in(dir_ / "trace.log", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            result.push_back(line);
        }
        return result;
    }
    bool contains(const std::string& line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }

private:
    vkp::test::scratch_dir dir_;
    tk_logger log_;
};

// Runs f and expects the assertion report of (source, line).
inline void expect_assertion(const std::function<void()>& f, const char* source, int line) {
    try {
        f();
        ADD_FAILURE() << "no assertion report, expected " << source << " line " << line;
    } catch (const tk_mail_assertion& e) {
        EXPECT_STREQ(e.what(), tk_mail_assertion(source, line).what()) << "expected " << source << " line " << line;
    }
}

// A calendar record of the given fields (milliseconds and day of week 0).
inline SYSTEMTIME calendar(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return st;
}

}  // namespace ole_test

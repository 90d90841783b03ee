// A trace log on a scratch file at threshold 1, for tests that check the lines a call writes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.hpp"
#include "tk/tk_log.hpp"

class udb_trace_capture {
public:
    udb_trace_capture() : log_(std::string(dir_ / "trace.log"), true, 1, false) {}

    // The lines written so far, without their CR LF.
    std::vector<std::string> lines() const {
        std::ifstream in(dir_ / "trace.log", std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

private:
    vkp::test::scratch_dir dir_;
    tk_logger log_;
};

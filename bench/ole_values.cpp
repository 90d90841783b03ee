// Cost of the values made for every cell of every copied row: nanoseconds per operation for
// numbers and short texts (made and copied), values read from text, and texts written back.
// Run with the trace log present but disabled, as during a conversion without a log file.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "ole/ole_variant.hpp"
#include "tk/tk_log.hpp"

namespace {

volatile std::size_t sink;

void measure(const char* name, const std::function<void()>& operation) {
    constexpr int rounds = 2'000'000;
    for (int i = 0; i < rounds / 10; ++i) operation();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) operation();
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    std::printf("%-40s %8.1f ns\n", name, spent.count() / rounds);
}

}  // namespace

int main() {
    tk_logger log(std::string("/dev/null"), false, 3, false);
    measure("nothing (the loop's own cost)", [] { sink = 0; });
    measure("I4 made and copied", [] {
        ole_variant v(std::int32_t(123456));
        ole_variant copy(v);
        sink = copy.vartype();
    });
    measure("short text made and copied", [] {
        ole_variant v("a short text value");
        ole_variant copy(v);
        sink = copy.string_view().size();
    });
    measure("from_string VT_I4", [] { sink = ole_variant::from_string("1234567", VT_I4).vartype(); });
    measure("from_string VT_R8", [] { sink = ole_variant::from_string("12345.6789", VT_R8).vartype(); });
    measure("from_string VT_DATE", [] { sink = ole_variant::from_string("2003-08-01 14:05:09", VT_DATE).vartype(); });
    measure("from_string VT_DECIMAL",
            [] { sink = ole_variant::from_string("-12345678901234.5678", VT_DECIMAL).vartype(); });
    ole_variant date = ole_variant::from_string("2003-08-01 14:05:09", VT_DATE);
    measure("to_string VT_DATE", [&] { sink = date.to_string().size(); });
    ole_variant decimal = ole_variant::from_string("-12345678901234.5678", VT_DECIMAL);
    measure("to_string VT_DECIMAL", [&] { sink = decimal.to_string().size(); });
    return 0;
}

#include "wizard/progress_rate.hpp"

#include <algorithm>

void progress_rate::sample(const std::string& table, std::uint32_t records_done, std::uint32_t records_total,
                           clock::time_point now) {
    if (table != table_ || (!points_.empty() && records_done < points_.back().done)) {
        points_.clear();
        table_ = table;
    }
    total_ = records_total;
    if (table_.empty()) return;
    points_.push_back({now, records_done});
    // Keep one point at or before the window's start, so the span covers the whole window.
    while (points_.size() > 2 && now - points_[1].at >= window) points_.pop_front();
}

std::string progress_rate::grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string progress_rate::text() const {
    // Nothing before the table's rows have been counted (or when it has none).
    if (table_.empty() || points_.empty() || total_ == 0) return std::string();
    std::uint32_t done = std::min(points_.back().done, total_);
    std::string text = "Row " + grouped(done) + " of " + grouped(total_);
    if (points_.size() >= 2) {
        const point& first = points_.front();
        const point& last = points_.back();
        double seconds = std::chrono::duration<double>(last.at - first.at).count();
        if (seconds > 0) {
            auto rate = static_cast<std::uint64_t>((last.done - first.done) / seconds + 0.5);
            text += " - " + grouped(rate) + " rows per second";
        }
    }
    return text;
}

#include "wizard/stall_meter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QTimer>

namespace {

constexpr std::chrono::milliseconds period{10};

}  // namespace

stall_meter::stall_meter() {
    const char* on = std::getenv("VKPWIZARD_STALL_METER");
    if (!on || std::strcmp(on, "1") != 0) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(period);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    last_ = clock::now();
    timer_->start();
}

stall_meter::~stall_meter() {
    if (!timer_) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count();
    std::printf("longest GUI stall: %lld ms\n", static_cast<long long>(ms));
    std::fflush(stdout);
}

void stall_meter::tick() {
    clock::time_point now = clock::now();
    // The first tick waited for the start (profile, connection, window): not a stall.
    if (ticked_) longest_ = std::max(longest_, now - last_ - clock::duration(period));
    ticked_ = true;
    last_ = now;
}

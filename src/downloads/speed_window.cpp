/*
 * SpeedWindow keeps timestamped run totals and derives the speed from its oldest and newest
 * samples; EventThrottle decides when a progress event is due; format_bytes scales a speed to
 * text.
 */
#include "downloads/speed_window.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace velmor::downloads {

void SpeedWindow::add(SteadyClock::time_point now, std::uint64_t bytes) {
    samples_.push_back({now, bytes});
    const auto mark = now - std::chrono::seconds(10);
    while (samples_.size() > 2 && samples_[1].at < mark) samples_.pop_front();
}

double SpeedWindow::speed() const {
    if (samples_.size() < 2) return 0.0;
    const auto& first = samples_.front();
    const auto& last = samples_.back();
    const double span = std::chrono::duration<double>(last.at - first.at).count();
    if (span == 0.0) return 0.0;
    return (static_cast<double>(last.bytes) - static_cast<double>(first.bytes)) / span;
}

bool EventThrottle::due(SteadyClock::time_point now, std::uint64_t done) {
    if (now - last_ >= std::chrono::seconds(1) || done == expected_) {
        last_ = now;
        return true;
    }
    return false;
}

std::string format_bytes(double speed) {
    std::uint64_t v = 0;
    // NaN and negative speeds print as 0; units stop at GB, so 5 TB/s prints as "5120.00 GB".
    if (std::isnan(speed) || speed <= 0) v = 0;
    else if (speed >= 18446744073709551615.0) v = std::numeric_limits<std::uint64_t>::max();
    else v = static_cast<std::uint64_t>(speed);
    char buf[64];
    if (v < 1024) {
        std::snprintf(buf, sizeof buf, "%.2f B", static_cast<double>(v));
        return buf;
    }
    static const char* kUnits[] = {"KB", "MB", "GB"};
    double x = static_cast<double>(v) / 1024.0;
    int unit = 0;
    while (x >= 1024.0 && unit < 2) {
        x /= 1024.0;
        ++unit;
    }
    std::snprintf(buf, sizeof buf, "%.2f %s", x, kUnits[unit]);
    return buf;
}

}  // namespace velmor::downloads

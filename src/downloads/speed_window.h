#pragma once
// The download speed over about the last ten seconds of a run, the throttle
// of the per-file progress events, and the speed as text.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace velmor::downloads {

using SteadyClock = std::chrono::steady_clock;

struct SpeedSample {
    SteadyClock::time_point at;
    std::uint64_t bytes;  // run total at that instant
};

class SpeedWindow {
public:
    bool empty() const { return samples_.empty(); }
    std::size_t size() const { return samples_.size(); }
    // Appends a sample and drops the ones older than the ten-second mark,
    // always keeping two.
    void add(SteadyClock::time_point now, std::uint64_t bytes);
    // Bytes per second between the oldest and the newest sample; 0 for no span.
    double speed() const;

private:
    std::deque<SpeedSample> samples_;
};

// Decides, chunk by chunk, when a file's throttled progress event is due:
// once a whole second has passed since the last one, or when the expected
// length is reached.
class EventThrottle {
public:
    EventThrottle(SteadyClock::time_point start, std::uint64_t expected) : last_(start), expected_(expected) {}
    bool due(SteadyClock::time_point now, std::uint64_t done);

private:
    SteadyClock::time_point last_;
    std::uint64_t expected_;
};

// "512.00 B", "1.50 KB", "1024.00 KB", ... up to GB.
std::string format_bytes(double speed);

}  // namespace velmor::downloads

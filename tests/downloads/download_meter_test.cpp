/*
 * Tests the download meter's helpers with a clock that starts at zero and is moved by hand.
 * SpeedWindow gives the rate over samples reaching back about ten seconds. EventThrottle says when
 * a progress event is due. format_bytes scales by 1024 into B, KB, MB or GB with two decimals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "downloads/speed_window.h"

namespace velmor::downloads {
namespace {

using namespace std::chrono_literals;

TEST(SpeedWindow, KeepsTheLastSampleAtTheTenSecondMark) {
    const SteadyClock::time_point t0{};
    SpeedWindow w;
    EXPECT_EQ(w.speed(), 0.0);
    w.add(t0, 0);
    EXPECT_EQ(w.speed(), 0.0);
    w.add(t0, 500);  // no span yet
    EXPECT_EQ(w.speed(), 0.0);
    // At second s the total is 1000 × s² bytes: 1000 at 1 s and 144000 at 12 s.
    for (int s = 1; s <= 12; ++s) w.add(t0 + std::chrono::seconds(s), 1000ull * s * s);
    // At 12 s the mark is 2 s: the samples from 1 s on are kept.
    EXPECT_EQ(w.size(), 12u);
    // Over the 11 seconds from the first kept sample to the last, (144000 − 1000) / 11 gives 13000
    // bytes per second.
    EXPECT_DOUBLE_EQ(w.speed(), (144000.0 - 1000.0) / 11.0);
    // Never fewer than two, however long the pause.
    w.add(t0 + 100s, 200000);
    EXPECT_EQ(w.size(), 2u);
    // After the pause only the 12 s and 100 s samples remain: 56000 bytes over 88 s.
    EXPECT_DOUBLE_EQ(w.speed(), (200000.0 - 144000.0) / 88.0);
}

TEST(EventThrottle, OncePerSecondAndAtTheExpectedLength) {
    const SteadyClock::time_point t0{};
    EventThrottle t(t0, 100);
    struct Step {
        std::chrono::milliseconds at;
        std::uint64_t done;
        bool due;
    } steps[] = {{500ms, 10, false},  {1000ms, 20, true},   {1500ms, 30, false},
                 {1900ms, 100, true}, {2500ms, 110, false}, {2900ms, 120, true}};
    // Due at 1000 ms, once a second has passed. At 1900 ms only 900 ms have passed, but done
    // reaches the expected 100. At 2900 ms a full second has passed since 1900.
    for (const auto& s : steps) EXPECT_EQ(t.due(t0 + s.at, s.done), s.due) << s.at.count();
}

TEST(FormatBytes, UnitsAndRounding) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {{0, "0.00 B"},
                 {std::nan(""), "0.00 B"},
                 {-5, "0.00 B"},
                 {512.7, "512.00 B"},
                 {1023.9, "1023.00 B"},
                 {1024, "1.00 KB"},
                 {1536, "1.50 KB"},
                 {1048575, "1024.00 KB"},
                 {1572864, "1.50 MB"},
                 {1073741824.0, "1.00 GB"},
                 {1099511627776.0 * 2, "2048.00 GB"},
                 {1e30, "17179869184.00 GB"}};
    // Below 1 KB the value drops its fraction, so 512.7 gives 512.00. 1048575 bytes stays in KB as
    // 1024.00. NaN and negatives give 0.00 B. GB is the top unit, and 1e30 comes out capped at
    // 17179869184.00 GB.
    for (const auto& c : cases) EXPECT_EQ(format_bytes(c.v), c.want) << c.v;
}

}  // namespace
}  // namespace velmor::downloads

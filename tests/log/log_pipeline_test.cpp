/*
 * These tests cover the log pipeline. LogForwarder filters records by level and by whether the
 * target starts with "velmorlib", formats each kept one as "LEVEL - message", and pushes it into a
 * channel that keeps the first 100 lines and never blocks the caller. log_relay_task drains that
 * channel, prints each line to its out stream with a "Velmorlib: " prefix, and forwards it to a
 * second channel. A failed forward is reported on its err stream. log_event_task turns each
 * forwarded line into a log_message event on a target. Dropping the last sender ends the relay;
 * the relay ending releases the event sender.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/log_pipeline.h"
#include "test_support/recording_target.h"

namespace {

using core::log::Level;
using velmor::log::LogForwarder;
using velmor::log::LogLine;

struct Case {
    Level level;
    const char* target;
    // A null expect means the forwarder drops the record.
    const char* expect;  // nullptr: dropped
};

TEST(LogForwarder, PassesOnlyGameModuleRecordsAtInfoOrAbove) {
    // The target test is a plain prefix check on "velmorlib": "velmorlibx::other" passes, while
    // "velmorli", "velmorlaunch" and an empty target are dropped, as are Debug and Trace at any
    // target.
    const Case cases[] = {
        {Level::Info, "velmorlib::game", "INFO - m"},
        {Level::Warn, "velmorlib::game", "WARN - m"},
        {Level::Error, "velmorlib", "ERROR - m"},
        {Level::Info, "velmorlibx::other", "INFO - m"},
        {Level::Debug, "velmorlib::game", nullptr},
        {Level::Trace, "velmorlib::game", nullptr},
        {Level::Error, "velmorlaunch", nullptr},
        {Level::Error, "velmorli", nullptr},
        {Level::Error, "", nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh channel, so its size shows only that case's record.
        auto [tx, rx] = velmor::log::create_log_channel();
        LogForwarder fwd(tx);
        fwd.log({c.level, c.target, "m"});
        tx = core::Sender<LogLine>();
        // enabled gives the same answer as the filtering that log applies.
        EXPECT_EQ(fwd.enabled(c.level, c.target), c.expect != nullptr) << c.target;
        if (c.expect) {
            ASSERT_EQ(rx.size(), 1u) << c.target;
            EXPECT_EQ(*rx.recv(), c.expect);
        } else {
            EXPECT_EQ(rx.size(), 0u) << c.target;
        }
    }
}

TEST(LogForwarder, FloodNeverBlocksAndKeepsTheFirstHundred) {
    auto [tx, rx] = velmor::log::create_log_channel();
    LogForwarder fwd(tx);
    // 10,000 records leave exactly the first 100 queued; the rest are dropped rather than waited
    // on.
    for (int i = 0; i < 10000; ++i) fwd.log({Level::Info, "velmorlib::game", std::to_string(i)});
    EXPECT_EQ(rx.size(), 100u);
    EXPECT_EQ(*rx.recv(), "INFO - 0");
    rx.close();
    fwd.log({Level::Info, "velmorlib::game", "after close"});  // a gone receiver is no failure
}

std::string read_all(std::FILE* f) {
    // Rewinding is needed because the writes left the position at the end of the file.
    std::rewind(f);
    std::string s;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
    return s;
}

TEST(LogRelay, PrintsWithPrefixAndForwardsInOrder) {
    auto [line_tx, line_rx] = velmor::log::create_log_channel();
    auto [event_tx, event_rx] = velmor::log::create_log_channel();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The relay owns the line receiver and the event sender; when it returns, the event sender is
    // released and the event task can end.
    std::thread relay([&, rx = std::move(line_rx), tx = std::move(event_tx)]() mutable {
        velmor::log::log_relay_task(std::move(rx), tx, out, err);
    });
    test_support::RecordingTarget page;
    std::thread events([&, rx = std::move(event_rx)]() mutable { velmor::log::log_event_task(page, std::move(rx)); });
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(line_tx.send("INFO - line " + std::to_string(i)));
    // Dropping the only line sender ends the relay once the channel is drained, so both joins
    // return.
    line_tx = core::Sender<LogLine>();
    relay.join();
    events.join();
    const auto seen = page.events();
    ASSERT_EQ(seen.size(), 250u);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(seen[i].first, "log_message");
        EXPECT_EQ(seen[i].second, "INFO - line " + std::to_string(i));
    }
    std::string printed = read_all(out);
    EXPECT_EQ(printed.rfind("Velmorlib: INFO - line 0\nVelmorlib: INFO - line 1\n", 0), 0u);
    EXPECT_EQ(read_all(err), "");
    std::fclose(out);
    std::fclose(err);
}

TEST(LogRelay, ReportsEachLineWhenThePageSideIsGone) {
    auto [line_tx, line_rx] = velmor::log::create_log_channel();
    auto [event_tx, event_rx] = velmor::log::create_log_channel();
    // Closing the event receiver first makes every forward fail, so each line is reported once on
    // err while still being printed.
    event_rx.close();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(line_tx.send("WARN - a"));
    ASSERT_TRUE(line_tx.send("WARN - b"));
    line_tx = core::Sender<LogLine>();
    // Run on this thread: it returns once the closed line channel is empty.
    velmor::log::log_relay_task(std::move(line_rx), event_tx, out, err);
    EXPECT_EQ(read_all(out), "Velmorlib: WARN - a\nVelmorlib: WARN - b\n");
    EXPECT_EQ(read_all(err),
              "Failed to send log message: channel closed\nFailed to send log message: channel closed\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace

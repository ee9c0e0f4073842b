// The relay between the hashing workers and the window: every event handed
// over reaches the window exactly once, each worker's in the order it handed
// them over, and all of them before finish() returns.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hashlist/hash_list_event_relay.h"
#include "test_support/recording_target.h"

TEST(ProgressRelay, SendsEveryEventOnceInEachWorkersOrderBeforeFinishReturns) {
    constexpr int kWorkers = 8, kEach = 2000;
    test_support::RecordingTarget window;
    velmor::hashlist::ProgressRelay relay(window);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&relay, w] {
            for (int i = 0; i < kEach; ++i) {
                velmor::gamefiles::HashFileProgress p;
                p.current_file = "w" + std::to_string(w);
                p.processed_files = static_cast<std::uint64_t>(i);
                relay.emit(std::move(p));
            }
        });
    for (auto& t : workers) t.join();
    relay.finish();

    const auto sent = window.events();
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kWorkers * kEach));
    std::map<std::string, std::uint64_t> next;
    for (const auto& [name, payload] : sent) {
        ASSERT_EQ(name, "hash_file_progress");
        auto& expected = next[payload["current_file"].get<std::string>()];
        ASSERT_EQ(payload["processed_files"].get<std::uint64_t>(), expected) << payload.dump();
        ++expected;
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kWorkers));
}

// What a body kept in memory holds at its peak, through real answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "net/client.h"
#include "test_support/stubborn_server.h"

namespace velmor::net {
namespace {

// While a string grows, its old room and its new are both held: the peak is
// the largest room, or the largest sum of the room before and after a growth.
class RoomWatch : public MemorySink {
public:
    using MemorySink::MemorySink;
    bool head(const Head& h) override {
        return watch([&] { return MemorySink::head(h); });
    }
    bool body(const char* data, std::size_t size) override {
        return watch([&] { return MemorySink::body(data, size); });
    }
    std::size_t peak = 0;

private:
    template <typename Step>
    bool watch(Step step) {
        const std::size_t before = text().capacity();
        const bool ok = step();
        const std::size_t after = text().capacity();
        peak = std::max(peak, after == before ? after : before + after);
        return ok;
    }
};

// A body at the cap, however it is framed, is held in about the cap: not in
// the twice as much that growing by doubling holds at its last step.
TEST(MemorySink, APeakNearTheCapHoweverTheBodyComes) {
    constexpr std::uint64_t kCap = std::uint64_t{16} << 20;
    namespace behaviours = test_support::behaviours;
    struct Case {
        const char* name;
        test_support::Behaviour behaviour;
    } cases[] = {
        {"announced", behaviours::padded(kCap, "{}")},
        {"ended by closing", behaviours::padded(kCap, "{}", false)},
        {"in chunks", behaviours::chunked_padded(kCap, "{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::StubbornServer server(c.behaviour);
        RoomWatch sink(kCap);
        auto answer = perform_once(Request(server.url()), sink);
        ASSERT_TRUE(answer.ok()) << answer.error();
        ASSERT_EQ(sink.text().size(), kCap);
        EXPECT_LE(sink.peak, kCap + kCap / 16 + 4096) << "bytes of room held at the peak";
        // The JSON reader wants this much behind the text to read it in place.
        EXPECT_GE(sink.text().capacity() - sink.text().size(), 64u);
    }
}

}  // namespace
}  // namespace velmor::net

// Crowds of other processes' connections beside the launched client: idle
// connections by the thousand, connections that send a frame's header and
// stall, processes that connect and close in a loop, and a session's soft
// descriptor limit. Every request the client makes is answered.
#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "peer_process.h"
#include "platform/descriptor_limit.h"
#include "protocol_fixture.h"

namespace game = velmorlib::game;
namespace mw = platform::msgwin;

namespace {

using gametest::holds_line;
using gametest::Peer;
using gametest::Protocol;
using gametest::wait_until;

// What a peer process is told, given the window.
using PeerArgs = std::vector<std::string> (*)(mw::Hwnd hwnd, const std::string& record);

struct CrowdCase {
    const char* name;
    std::vector<PeerArgs> peers;
    const char* ready;  // the line each peer records once it crowds the window
    long connections;   // what the crowd holds open at once
    // The soft descriptor limit the launcher's process was started with.
    std::optional<rlim_t> session_limit;
    // How many notifications the client sends after its requests, and how
    // long they are spread over: long enough to meet the crowd as the window
    // lets its connections go and they come back.
    int notifications;
    int spread_ms;
};

// Named in the test's output by its name alone, not its bytes.
void PrintTo(const CrowdCase& c, std::ostream* os) { *os << c.name; }

std::string text(std::uint64_t v) { return std::to_string(v); }

// The largest frame the launcher's window takes.
const std::string kLargestFrame = text(29 + game::kWindowPayloadBytes);

std::vector<std::string> idle_thousands(mw::Hwnd h, const std::string& r) {
    return {"crowd", text(h), "10000", "0", r};
}
std::vector<std::string> idle_two_thousand(mw::Hwnd h, const std::string& r) {
    return {"crowd", text(h), "2000", "0", r};
}
std::vector<std::string> headers_that_stall(mw::Hwnd h, const std::string& r) {
    return {"crowd", text(h), "17000", kLargestFrame, r};
}
std::vector<std::string> connect_and_close(mw::Hwnd h, const std::string& r) { return {"churn", text(h), r}; }

// Puts the soft descriptor limit back as it was when the test began.
class SavedDescriptorLimit {
public:
    SavedDescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~SavedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    SavedDescriptorLimit(const SavedDescriptorLimit&) = delete;
    SavedDescriptorLimit& operator=(const SavedDescriptorLimit&) = delete;

    void set_soft(rlim_t soft) {
        rlimit lower = saved_;
        lower.rlim_cur = std::min(soft, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }

private:
    rlimit saved_{};
};

class Crowded : public Protocol, public ::testing::WithParamInterface<CrowdCase> {};

TEST_P(Crowded, EveryRequestOfTheClientIsAnswered) {
    const CrowdCase& c = GetParam();
    // The window's process, as the launcher's start-up leaves it: whatever
    // soft limit the session gave it, raised to the hard one.
    // The crowd's connections and the test's own descriptors.
    const auto needed = static_cast<rlim_t>(c.connections + 256);
    if (rlimit hard{}; ::getrlimit(RLIMIT_NOFILE, &hard) != 0 || hard.rlim_max < needed)
        GTEST_SKIP() << "the hard descriptor limit (" << hard.rlim_max << ") has no room for " << needed
                     << " descriptors in one process";
    SavedDescriptorLimit saved;
    if (c.session_limit) saved.set_soft(*c.session_limit);
    auto limit = platform::raise_descriptor_limit();
    ASSERT_TRUE(limit.ok()) << limit.error();

    const int flood = c.notifications;
    ::setenv("ZOLM_FLOOD", ("2000:" + text(flood) + ":" + text(c.spread_ms)).c_str(), 1);
    start_window("1,3,5");
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::filesystem::path> records;
    for (std::size_t i = 0; i < c.peers.size(); ++i) {
        records.push_back(dir / ("peer" + text(i) + ".txt"));
        peers.push_back(std::make_unique<Peer>(c.peers[i](hwnd, records.back().string())));
        ASSERT_TRUE(peers.back()->pid().ok()) << peers.back()->pid().error();
    }
    for (const auto& r : records) ASSERT_TRUE(wait_until([&] { return holds_line(r, c.ready); })) << r;
    run_stand_in(true);
    for (auto& p : peers) EXPECT_EQ(p->end(), 0u);
    stop_window();
    ::unsetenv("ZOLM_FLOOD");

    auto heard = test_support::read_record(record);
    for (const auto& r : heard) {
        if (r.contains("request")) {
            EXPECT_EQ(r["result"], 1) << "request " << r["request"];
        }
        if (r.contains("flood")) {
            EXPECT_EQ(r["ok"], flood) << "of " << flood << " sent over " << r["ms"]
                                      << " ms; the first failure: " << r.value("error", std::string("none"));
        }
        if (r.contains("error")) ADD_FAILURE() << r.dump();
    }
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const auto& r) { return r.contains("flood"); }))
        << "the client got to its notifications";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, Crowded,
    ::testing::Values(
        CrowdCase{"IdleConnectionsByTheThousand", {idle_thousands}, "crowding", 10000, {}, 100, 2500},
        // More than it takes to use up the room the window has
        // for bodies, had a header taken room; the window lets
        // these go after five seconds.
        CrowdCase{"HeadersThatStall", {headers_that_stall}, "crowding", 17000, {}, 120, 6000},
        // Each request waits behind a full backlog of theirs.
        CrowdCase{"ProcessesThatConnectAndClose", {connect_and_close, connect_and_close}, "churning", 0, {}, 40, 2000},
        CrowdCase{"IdleConnectionsAtASessionsSoftLimit", {idle_two_thousand}, "crowding", 2000, 1024, 100, 2500}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace

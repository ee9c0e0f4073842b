/*
 * These tests exercise the HTTP client against the local test service and a scripted server.
 * HeadTracker is fed header lines one at a time and reports the one that ends the final head,
 * skipping interim and followed-redirect heads. fetch_once is checked for following or handing
 * back redirects, for sending method, headers, body and user agent as given, for refusing other
 * schemes, and for its time limits. The connect timeout covers the handshake, while the stall
 * watch and the floor begin only once connected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "head_tracker.h"
#include "net/client.h"
#include "service.h"
#include "test_support/stubborn_cases.h"

namespace velmor::net {
namespace {

// Which line of a run of heads ends the final one, under both policies.
TEST(HeadTracker, FindsTheFinalHead) {
    struct Case {
        std::vector<std::string> lines;
        bool follow;
        // Index of the line that ends the final head.
        int final_line;  // -1: none
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n", "\r\n"}, true, 2},
        {{"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"}, true, 3},
        {{"HTTP/1.1 302 Found\r\n", "LOCATION: /x\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "\n"}, true, 4},
        {{"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n"}, false, 2},
        {{"HTTP/1.1 300 Multiple Choices\r\n", "\r\n"}, true, 1},
    };
    // Header names match without regard to case, and a bare "\n" ends a head. A 100 Continue is
    // skipped, and a 300 without a Location ends the run even when following.
    for (const auto& c : cases) {
        HeadTracker head;
        head.redirects_followed = c.follow;
        int final_line = -1;
        for (int i = 0; i < static_cast<int>(c.lines.size()); ++i)
            if (head.feed(c.lines[i])) final_line = i;
        EXPECT_EQ(final_line, c.final_line) << c.lines.front() << (c.follow ? " followed" : " manual");
    }
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto st = service_.start();
        ASSERT_TRUE(st.ok()) << st.error();
    }
    std::string base() const { return service_.file_url() + "/VELMOR"; }
    testservice::TestService service_{testservice::ServiceOptions{}};
};

TEST_F(NetTest, FollowsOrHandsBackRedirects) {
    // With this knob the service sends two redirects before its 200. In manual mode the first 302
    // comes back with its Location.
    service_.knobs().set("files.base.redirects", "2");
    auto followed = fetch_once(Request(base()));
    ASSERT_TRUE(followed.ok()) << followed.error();
    EXPECT_EQ(followed->status, 200);

    Request manual_request(base());
    manual_request.redirects = Redirects::Manual;
    auto manual = fetch_once(manual_request);
    ASSERT_TRUE(manual.ok()) << manual.error();
    EXPECT_EQ(manual->status, 302);
    EXPECT_EQ(manual->location, base() + "?r=1");

    // Ten redirects exceed what the client follows, and the error names the redirect.
    service_.knobs().set("files.base.redirects", "10");
    auto loop = fetch_once(Request(base()));
    ASSERT_FALSE(loop.ok());
    EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();
}

TEST_F(NetTest, SendsMethodHeadersAndBody) {
    const std::string body = "a=1&b=2";
    Request request(base());
    request.method = "POST";
    request.headers = {"X-Probe: yes"};
    request.body = body;
    request.user_agent = "probe";
    auto answer = fetch_once(request);
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto log = service_.log().all();
    ASSERT_FALSE(log.empty());
    const auto& seen = log.back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.headers.find("X-Probe")->second, "yes");
    EXPECT_EQ(seen.headers.find("User-Agent")->second, "probe");
}

TEST_F(NetTest, StallWatchEndsASilentAnswer) {
    service_.knobs().set("files.base.mode", "silent");
    // The service stays silent for 1500 ms. The 300 ms stall limit ends the answer first, and the
    // error quotes that limit.
    service_.knobs().set("files.silent_ms", "1500");
    Request request(base());
    request.limits.stall_limit = std::chrono::milliseconds(300);
    auto answer = fetch_once(request);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "operation timed out: nothing received for 300 ms");
}

// The stall watch and the floor start once connected: a handshake that never
// ends is the connect limit's, however short the others are.
TEST(Net, WatchesStartOnceConnected) {
    test_support::StubbornServer server(test_support::behaviours::silent());
    Request request(server.url("https"));
    // 1500 ms for the connect, against 100 ms for the other watches. The error shows the handshake
    // timed out under the connect limit, not under the stall watch or the floor.
    request.limits.connect_timeout = std::chrono::milliseconds(1500);
    request.limits.stall_limit = std::chrono::milliseconds(100);
    request.limits.floor_window = std::chrono::milliseconds(100);
    auto answer = fetch_once(request);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "SSL connection timeout");
}

// A link ten times faster than the floor, but slow, gets its whole answer.
TEST(Net, ASlowLinkAboveTheFloorFinishes) {
    // 1024 bytes every 100 ms, 30 times: 30,720 bytes over about three seconds.
    test_support::StubbornServer server(test_support::behaviours::trickle(1024, std::chrono::milliseconds(100), 30));
    Request request(server.url());
    request.limits = test_support::impatient(request.limits);
    auto answer = fetch_once(request);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->body, std::string(30 * 1024, '.'));
}

TEST(Net, RefusesOtherSchemes) {
    // Schemes other than http and https are refused before any transfer.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
        EXPECT_FALSE(fetch_once(Request(url)).ok()) << url;
}

}  // namespace
}  // namespace velmor::net

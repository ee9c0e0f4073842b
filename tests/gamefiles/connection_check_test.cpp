/*
 * Tests check_server_connection against the test file service, whose knobs set the final status,
 * how many redirects come first and how the body is sent. The check answers true only when the
 * final status is 2xx after any redirects, and gives an error instead of an answer when redirects
 * never end, nothing arrives in time or the URL cannot be reached. Each call is bounded by
 * within(), the check's own limits with a chosen total time.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "check_limits.h"
#include "gamefiles/connection_check.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/stubborn_cases.h"

namespace velmor::gamefiles {
namespace {

using namespace std::chrono_literals;

using testing::within;

TEST(ConnectionCheck, JudgesTheFinalStatus) {
    testing::Service service;
    struct Case {
        std::vector<std::pair<const char*, const char*>> knobs;
        bool want;
    } cases[] = {
        {{}, true},
        {{{"files.base.status", "204"}}, true},
        {{{"files.base.status", "404"}}, false},
        {{{"files.base.status", "500"}}, false},
        {{{"files.base.status", "300"}}, false},
        {{{"files.base.redirects", "1"}}, true},
        {{{"files.base.redirects", "9"}}, true},
        {{{"files.base.redirects", "2"}, {"files.base.status", "503"}}, false},
        {{{"files.base.mode", "slow_body"}}, true},
    };
    for (const auto& c : cases) {
        // Knobs are cleared before each case so settings from the previous case do not carry over.
        service->knobs().clear();
        for (auto& [k, v] : c.knobs) service->knobs().set(k, v);
        // A slow body sends one byte per 200 ms: a whole read would take 4 s.
        auto r = check_server_connection(service.file_server_url(), within(2s));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.want);
    }
}

TEST(ConnectionCheck, RejectsWhenNoAnswerComes) {
    testing::Service service;
    // Nine redirects still answer true above, while ten end in an error that names redirects.
    service->knobs().set("files.base.redirects", "10");
    auto loop = check_server_connection(service.file_server_url(), within(5s));
    ASSERT_FALSE(loop.ok());
    EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();

    service->knobs().clear();
    service->knobs().set("files.base.mode", "silent");
    // The server stays silent for 1500 ms, longer than the 300 ms bound, so the check has to stop
    // on its time limit; "imed out" matches both "Timed out" and "timed out".
    service->knobs().set("files.silent_ms", "1500");
    auto silent = check_server_connection(service.file_server_url(), within(300ms));
    ASSERT_FALSE(silent.ok());
    EXPECT_NE(silent.error().find("imed out"), std::string::npos) << silent.error();

    // Nothing listens on port 1, and a file URL is no server, so neither gives an answer.
    EXPECT_FALSE(check_server_connection("http://127.0.0.1:1/VELMOR", within(2s)).ok());
    EXPECT_FALSE(check_server_connection("file:///etc/passwd", within(2s)).ok());
}

// Within its 10 seconds as well, the check ends as every request does; a body
// that drips is never read, so it answers at once.
TEST(ConnectionCheck, EndsWithEveryWayOfWaiting) {
    EXPECT_EQ(connection_check_limits().total, 10s);
    auto cases = ::test_support::stubborn_cases();
    cases[2].expected = "";
    ::test_support::expect_each_ends(cases, [](const std::string& url) -> std::string {
        auto r = check_server_connection(url, ::test_support::impatient(within(5s)));
        if (!r) return r.error();
        // A false answer is turned into text so that expect_each_ends can compare it with what
        // each case expects, where an empty string means true.
        return *r ? "" : "answered false";
    });
}

}  // namespace
}  // namespace velmor::gamefiles

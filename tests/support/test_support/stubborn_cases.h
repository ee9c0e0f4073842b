#pragma once
// The ways a server keeps a request waiting, and what each must end with,
// for every role that talks HTTP: a role's test runs its own request against
// each, under its limits lowered so that a test waits seconds, not minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/request.h"
#include "test_support/stubborn_server.h"

namespace test_support {

using namespace std::chrono_literals;

// `limits` with its connect, stall and floor bounds as the cases expect. A
// drip's bytes come 100 ms apart, yet on a loaded core half a second has gone
// by without one: the silence watch waits far longer than that, and still
// ends before the floor's window, which is what tells silence from a drip.
inline velmor::net::Limits impatient(velmor::net::Limits limits) {
    limits.connect_timeout = 500ms;
    limits.stall_limit = 1500ms;
    limits.floor_bytes_per_second = 1024;
    limits.floor_window = 2000ms;
    return limits;
}

struct StubbornCase {
    std::string name;
    Behaviour behaviour;
    std::string scheme;
    std::string expected;  // found in the error text; empty: the request succeeds
};

inline const std::string kSilenceText = "operation timed out: nothing received for 1500 ms";
inline const std::string kTooSlowText = "operation too slow: less than 1024 bytes a second over 2000 ms";

inline std::vector<StubbornCase> stubborn_cases() {
    return {
        {"silent after the request", behaviours::silent(), "http", kSilenceText},
        {"a head that drips", behaviours::drip_head(), "http", kTooSlowText},
        {"a body that drips", behaviours::drip_body(), "http", kTooSlowText},
        // A TCP listener that never answers the TLS hello: no certificate needed.
        {"never handshaking", behaviours::silent(), "https", "SSL connection timeout"},
    };
}

// `got` is a request's error text ("" when it succeeded); `expected` is
// found in it, or empty when the request must succeed.
inline void expect_outcome(const std::string& got, const std::string& expected) {
    if (expected.empty()) {
        EXPECT_EQ(got, "");
        return;
    }
    EXPECT_NE(got.find(expected), std::string::npos) << got;
}

// `attempt` makes the role's request to the address it is given and answers
// its error text, or "" when it succeeded.
inline void expect_each_ends(const std::vector<StubbornCase>& cases,
                             const std::function<std::string(const std::string& url)>& attempt) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubbornServer server(c.behaviour);
        ASSERT_NE(server.port(), 0);
        const auto start = std::chrono::steady_clock::now();
        const std::string got = attempt(server.url(c.scheme));
        const auto took = std::chrono::steady_clock::now() - start;
        expect_outcome(got, c.expected);
        // The limits are a second at most: this bounds a hang (the old ones
        // lasted minutes or for ever), not a speed. It is wide because an
        // https request reads the whole trust store before its hello, which
        // took 15 s under ASan on a machine loaded sevenfold.
        EXPECT_LT(took, 30s);
    }
}

}  // namespace test_support

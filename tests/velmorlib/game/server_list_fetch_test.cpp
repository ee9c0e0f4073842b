// Fetching the server list from the test service's web host.
#include <gtest/gtest.h>

#include "server_list_oracle.pb.h"
#include "service.h"
#include "test_support/game_client.h"
#include "test_support/gzip_bomb.h"
#include "test_support/hostile_json.h"
#include "test_support/stubborn_cases.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/text.h"

namespace game = velmorlib::game;

namespace {

class ServerListFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture is called first so that log lines from the fetch are collected.
        test_support::game_capture();
        ASSERT_TRUE(service.start().ok());
        source.url = service.web_url() + "/gameserver/serverlist.json?lang=ger&sort=3";
        // Server 2800 is given a count of 2 and server 2801 a count of 0, and these counts become
        // the (n) suffixes on the names.
        velmorlib::game::set_characters_count("Nordheim|2800,2,2801,0");
    }
    velmor::testservice::TestService service;
    game::ServerListSource source;
};

TEST_F(ServerListFetch, TheServedListArrivesEncoded) {
    auto bytes = game::get_server_list(source);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    velmortest::ServerList parsed;
    ASSERT_TRUE(parsed.ParseFromString(std::string(bytes->begin(), bytes->end())));
    ASSERT_EQ(parsed.servers_size(), 2);
    auto name = game::utf16le_bytes("Nordheim(2)");
    EXPECT_EQ(parsed.servers(0).name(), std::string(name.begin(), name.end()));
    EXPECT_EQ(parsed.servers(0).address(), 0x7F000001u);
    auto host = game::utf16le_bytes("ostmark.localhost");
    // The second server has no numeric address, so its name travels in the host field as UTF-16LE.
    EXPECT_EQ(parsed.servers(1).host(), std::string(host.begin(), host.end()));
    EXPECT_EQ(parsed.last_server_id(), 2800u);
    EXPECT_EQ(parsed.sort_criterion(), 3u);
    auto log = service.log().all();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/gameserver/serverlist.json?lang=ger&sort=3");
}

TEST_F(ServerListFetch, FailuresCarryTheirTexts) {
    service.knobs().set("serverlist.status", "404");
    EXPECT_EQ(game::get_server_list(source).error(), "Unsuccessful HTTP response: 404 Not Found");
    service.knobs().set("serverlist.status", "599");
    // A status with no known reason phrase is reported as <unknown status code>.
    EXPECT_EQ(game::get_server_list(source).error(), "Unsuccessful HTTP response: 599 <unknown status code>");
    service.knobs().unset("serverlist.status");

    service.knobs().set("serverlist.body", "{not json");
    auto invalid = game::get_server_list(source);
    ASSERT_FALSE(invalid.ok());
    EXPECT_NE(invalid.error().find("parse error"), std::string::npos) << invalid.error();

    service.knobs().set("serverlist.body", R"({"servers": [{"id": 1}]})");
    EXPECT_EQ(game::get_server_list(source).error(), "Missing or invalid 'name' field");
    service.knobs().unset("serverlist.body");

    service.knobs().set("serverlist.silent_ms", "1500");
    game::ServerListSource impatient = source;
    // The service stays silent for 1500 ms, which is longer than the 300 ms total limit, so the
    // fetch must give up with a timeout.
    impatient.limits.total = std::chrono::milliseconds(300);
    auto silent = game::get_server_list(impatient);
    ASSERT_FALSE(silent.ok());
    EXPECT_NE(silent.error().find("timed out"), std::string::npos) << silent.error();
    service.knobs().unset("serverlist.silent_ms");

    // A list nested past any real one, or cut short by a NUL byte, is refused
    // before anything is built of it.
    const auto servers = [](const std::string& value) { return R"({"servers":[{"id":1,"name":)" + value + "}]}"; };
    for (const auto& doc : test_support::hostile_documents(servers, R"({"servers":[]})")) {
        service.knobs().set("serverlist.body", doc.text);
        auto refused = game::get_server_list(source);
        ASSERT_FALSE(refused.ok()) << doc.shape;
        // All thirty characters of the prefix must match, so every hostile document is rejected at
        // decoding and not later by the field checks.
        EXPECT_EQ(refused.error().substr(0, 30), "error decoding response body: ") << refused.error();
        EXPECT_NE(refused.error().find(doc.fault), std::string::npos) << refused.error();
    }
    service.knobs().unset("serverlist.body");

    game::ServerListSource not_http = source;
    not_http.url = "file:///etc/passwd";
    // A file URL must fail even though the path exists.
    EXPECT_FALSE(game::get_server_list(not_http).ok()) << "only http and https";
}

TEST_F(ServerListFetch, EndsWithEveryWayOfWaiting) {
    game::ServerListSource stubborn = source;
    // The default limits are shortened so that each stubborn case ends quickly, and each case has
    // to end with a result or an error.
    stubborn.limits = test_support::impatient(game::server_list_limits());
    test_support::expect_each_ends(test_support::stubborn_cases(), [&](const std::string& url) {
        stubborn.url = url;
        auto r = game::get_server_list(stubborn);
        return r ? std::string() : r.error();
    });
}

// The list is kept up to 16 MiB, counted inflated: the real cap, since a list
// that size costs little to send.
TEST_F(ServerListFetch, AnAnswerOverTheCapFailsAsSoonAsItShows) {
    // 16 << 20 is 16,777,216 bytes, which is the number quoted in the rejection text.
    constexpr std::uint64_t kCap = 16 << 20;
    namespace behaviours = test_support::behaviours;
    const std::string list = R"({"servers":[]})";
    const std::string over = "the answer is larger than 16777216 bytes";
    struct Case {
        const char* name;
        test_support::Behaviour behaviour;
        std::string expected;  // what the rejection holds; empty: the list arrives
    } cases[] = {
        {"at the cap", behaviours::padded(kCap, list), ""},
        {"one byte over", behaviours::padded(kCap + 1, list, false), over},
        {"announced over", behaviours::announcing(kCap * 64), over},
        {"gzip bomb", behaviours::answer("Content-Encoding: gzip\r\n", test_support::gzip_padded(kCap * 4, list)),
         over},
    };
    game::ServerListSource capped = source;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::StubbornServer server(c.behaviour);
        capped.url = server.url();
        auto r = game::get_server_list(capped);
        // An empty expected text means that the fetch must succeed.
        test_support::expect_outcome(r ? "" : r.error(), c.expected);
    }
}

}  // namespace

// Fetching the server list from the test service's web host.
#include <gtest/gtest.h>

#include "server_list_oracle.pb.h"
#include "service.h"
#include "test_support/game_client.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/text.h"

namespace game = velmorlib::game;

namespace {

class ServerListFetch : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::game_capture();
        ASSERT_TRUE(service.start().ok());
        source.url = service.web_url() + "/gameserver/serverlist.json?lang=ger&sort=3";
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
    impatient.limits.total = std::chrono::milliseconds(300);
    auto silent = game::get_server_list(impatient);
    ASSERT_FALSE(silent.ok());
    EXPECT_NE(silent.error().find("timed out"), std::string::npos) << silent.error();
    service.knobs().unset("serverlist.silent_ms");

    game::ServerListSource not_http = source;
    not_http.url = "file:///etc/passwd";
    EXPECT_FALSE(game::get_server_list(not_http).ok()) << "only http and https";
}

}  // namespace

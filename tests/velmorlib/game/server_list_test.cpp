// Reshaping the server list JSON: character counts, IPv4, fields and defaults.
#include <gtest/gtest.h>

#include "test_support/game_client.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/text.h"

namespace game = velmorlib::game;
using json = nlohmann::ordered_json;

namespace {

TEST(ServerList, CharacterCountText) {
    test_support::game_capture();
    struct Case {
        const char* text;
        std::uint32_t last;
        game::CharacterCounts counts;
    };
    // Without a bar, or with nothing after it, the last id defaults to 2800; any other first field
    // that is not a plain uint32 gives 0.
    const Case cases[] = {
        {"", 2800, {}},
        {"Nordheim", 2800, {}},
        {"0|2800,3,2801,5", 2800, {{2800, 3}, {2801, 5}}},
        {"0|", 2800, {}},
        {"0|,3,2801,5", 0, {{2801, 5}}},
        {"0|+12,4", 12, {{12, 4}}},
        {"0|4294967296,1", 0, {}},
        {"0|4294967295,1", 4294967295u, {{4294967295u, 1}}},
        {"0|12,3,7", 12, {{12, 3}}},
        {"0|12,3,12,9", 12, {{12, 9}}},
        {"0| 12,3", 0, {}},
        {"0|12,-3,13,4|ignored", 12, {{13, 4}}},
    };
    for (const auto& c : cases) {
        auto parsed = game::parse_characters_count(c.text);
        EXPECT_EQ(parsed.last_server_id, c.last) << c.text;
        EXPECT_EQ(parsed.counts, c.counts) << c.text;
    }
    test_support::game_capture().clear();
    game::parse_characters_count("Nordheim|2800,3,2801,5");
    // The raw string is logged, followed by the values parsed from it.
    auto lines = test_support::game_capture().messages("velmorlib::game");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Raw credentials string: Nordheim|2800,3,2801,5",
                         "Parsed values - Last server: Nordheim, Last server ID: 2800, Character counts: {2800: 3, "
                         "2801: 5}"}));
}

TEST(ServerList, StrictIpv4) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"10.1.2.3", 167838211u},
        {"1.2.3.4", 0x01020304u},
        {"255.255.255.255", 4294967295u},
        {"0.0.0.0", 0u},
        {"10.01.2.3", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"game.example", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(game::parse_ipv4(text), value) << text;
}

// Starts from a valid server, sets each override and then removes each dropped key, so every test
// changes only the field it is about.
json server(std::initializer_list<std::pair<const std::string, json>> overrides = {},
            std::initializer_list<const char*> drop = {}) {
    json s = json::parse(R"({"id": 2801, "available": 1, "name": "Alpha", "title": "Alpha PvE",
        "population": "High", "address": "10.1.2.3", "category": "PvE", "queue": "open", "port": 7801})");
    for (const auto& [k, v] : overrides) s[k] = v;
    for (const char* k : drop) s.erase(k);
    return s;
}

// Wraps one server in a servers array and parses it, with counts that give 2801 a count of 5 and a
// last id of 2800.
core::Result<game::ServerList> parse_one(const json& s, const char* counts = "0|2800,3,2801,5") {
    json doc;
    doc["servers"] = json::array({s});
    return game::parse_server_list(doc, counts);
}

TEST(ServerList, ServersAreReshapedWithCountsAndDefaults) {
    test_support::game_capture();
    auto list = parse_one(server({{"unavailable_message", "Soon"}}));
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->servers.size(), 1u);
    const auto& s = list->servers[0];
    EXPECT_EQ(s.id, 2801u);
    // The count for id 2801 is 5, so both the name and the title get the (5) suffix.
    EXPECT_EQ(s.name, game::utf16le_bytes("Alpha(5)"));
    EXPECT_EQ(s.title, game::utf16le_bytes("Alpha PvE(5)"));
    EXPECT_EQ(s.population, game::utf16le_bytes("High"));
    EXPECT_EQ(s.address, 167838211u);
    // A valid address leaves the host empty.
    EXPECT_TRUE(s.host.empty());
    EXPECT_EQ(s.port, 7801u);
    EXPECT_EQ(s.server_flag, 1u);
    EXPECT_EQ(s.unavailable_message, game::utf16le_bytes("Soon"));
    EXPECT_EQ(list->last_server_id, 2800u);
    EXPECT_EQ(list->sort_criterion, 3u);

    // Not available: the offline text, with or without a population.
    for (const json& s2 :
         {server({}, {"available"}), server({{"available", 0}}, {"population"}), server({{"available", "1"}})}) {
        auto l = parse_one(s2);
        ASSERT_TRUE(l.ok()) << l.error();
        EXPECT_EQ(l->servers[0].population, game::utf16le_bytes(game::OFFLINE_POPULATION_TEXT));
    }
    EXPECT_EQ(game::OFFLINE_POPULATION_TEXT.size(), 43u);

    // An id without a count gets (0); no counts at all likewise.
    auto zero = parse_one(server({{"id", 9}}), "");
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero->servers[0].name, game::utf16le_bytes("Alpha(0)"));
    EXPECT_EQ(zero->last_server_id, 2800u);

    // id keeps its low 32 bits.
    EXPECT_EQ(parse_one(server({{"id", json::parse("4294967297")}}))->servers[0].id, 1u);
}

TEST(ServerList, AddressAndHost) {
    struct Case {
        json server;
        std::uint32_t address;
        std::string host;
    };
    const Case cases[] = {
        {server({{"host", "ignored.example"}}), 167838211u, ""},
        {server({{"address", "10.01.2.3"}, {"host", "h.example"}}), 0, ""},
        {server({{"address", "256.1.1.1"}}), 0, ""},
        {server({{"address", "game.example"}}), 0, ""},
        {server({{"address", 167838211}, {"host", "h.example"}}), 0, "h.example"},
        {server({{"host", "h.example"}}, {"address"}), 0, "h.example"},
    };
    for (const auto& c : cases) {
        auto l = parse_one(c.server);
        ASSERT_TRUE(l.ok()) << c.server.dump() << ": " << l.error();
        EXPECT_EQ(l->servers[0].address, c.address) << c.server.dump();
        EXPECT_EQ(l->servers[0].host, game::utf16le_bytes(c.host)) << c.server.dump();
    }
}

TEST(ServerList, MissingOrInvalidFields) {
    const std::pair<json, const char*> cases[] = {
        {server({}, {"id"}), "Missing or invalid 'id' field"},
        {server({{"id", json::parse("5.0")}}), "Missing or invalid 'id' field"},
        {server({{"id", -1}}), "Missing or invalid 'id' field"},
        {server({{"id", "5"}}), "Missing or invalid 'id' field"},
        {json::array({1}), "Missing or invalid 'id' field"},
        {json("server"), "Missing or invalid 'id' field"},
        {server({{"name", nullptr}}), "Missing or invalid 'name' field"},
        {server({}, {"title"}), "Missing or invalid 'title' field"},
        {server({}, {"population"}), "Missing or invalid 'population' field"},
        {server({}, {"address"}), "Either 'address' or 'host' must be set"},
        {server({{"host", 5}}, {"address"}), "Either 'address' or 'host' must be set"},
        {server({}, {"category"}), "Missing or invalid 'category' field"},
        {server({{"queue", 1}}), "Missing or invalid 'queue' field"},
        {server({{"port", "7801"}}), "Missing or invalid 'port' field"},
        {server({{"port", json::parse("1e3")}}), "Missing or invalid 'port' field"},
    };
    for (const auto& [s, text] : cases) {
        auto l = parse_one(s);
        ASSERT_FALSE(l.ok()) << s.dump();
        EXPECT_EQ(l.error(), text) << s.dump();
    }
    // The first failing server ends the whole parse.
    json doc;
    doc["servers"] = json::array({server(), server({}, {"port"})});
    EXPECT_EQ(game::parse_server_list(doc, "").error(), "Missing or invalid 'port' field");
}

TEST(ServerList, TheListAndItsSortCriterion) {
    // A missing servers key, a null or non-array value, or a root that is not an object all count
    // as no servers.
    for (const char* body : {R"({})", R"({"servers": null})", R"({"servers": {}})", R"([])", R"("x")"})
        EXPECT_EQ(game::parse_server_list(json::parse(body), "").error(), "No servers found in JSON") << body;

    const std::pair<const char*, std::uint32_t> sorts[] = {
        {R"({"servers": []})", 3},
        {R"({"servers": [], "sort_criterion": 0})", 0},
        {R"({"servers": [], "sort_criterion": 7})", 7},
        {R"({"servers": [], "sort_criterion": "7"})", 3},
        {R"({"servers": [], "sort_criterion": 4294967298})", 2},
        {R"({"servers": [], "sort_criterion": -1})", 3},
    };
    for (const auto& [body, sort] : sorts) {
        auto l = game::parse_server_list(json::parse(body), "0|12,1");
        ASSERT_TRUE(l.ok()) << body;
        EXPECT_TRUE(l->servers.empty());
        EXPECT_EQ(l->sort_criterion, sort) << body;
        EXPECT_EQ(l->last_server_id, 12u);
    }
}

}  // namespace

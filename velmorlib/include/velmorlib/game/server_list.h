#pragma once
// The server list the game client asks for: fetched as JSON from the web
// host, tailored with the account's character counts, encoded for the wire.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "net/request.h"
#include "velmorlib/game/state.h"

namespace velmorlib::game {

inline constexpr std::uint32_t DEFAULT_LAST_SERVER_ID = 2800;
inline constexpr std::uint32_t DEFAULT_SORT_CRITERION = 3;
inline constexpr std::string_view OFFLINE_POPULATION_TEXT = R"(<b><font color="#FF0000">Offline</font></b>)";

// Every text is held as its UTF-16LE bytes.
struct ServerInfo {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> name;
    std::vector<std::uint8_t> category;
    std::vector<std::uint8_t> title;
    std::vector<std::uint8_t> queue;
    std::vector<std::uint8_t> population;
    std::uint32_t address = 0;
    std::uint32_t port = 0;
    std::uint32_t server_flag = 0;
    std::vector<std::uint8_t> unavailable_message;
    std::vector<std::uint8_t> host;
};

struct ServerList {
    std::vector<ServerInfo> servers;
    std::uint32_t last_server_id = 0;
    std::uint32_t sort_criterion = 0;
};

using CharacterCounts = std::map<std::uint32_t, std::uint32_t>;

// The list's request: the bounds every request has, 10 seconds for the whole
// request, and room for a list of some thousand servers.
velmor::net::Limits server_list_limits();

// Where the list comes from; the request reads it afresh each time.
struct ServerListSource {
    std::string url;
    velmor::net::Limits limits = server_list_limits();
};

// "+"? digits, at most 4294967295; nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// Four dotted decimal numbers 0-255 without leading zeros; first in the top byte.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

// Pairs of ids and counts; a pair that does not read is skipped.
CharacterCounts parse_character_counts(const std::vector<std::string_view>& items);

struct AccountServers {
    std::uint32_t last_server_id = DEFAULT_LAST_SERVER_ID;
    CharacterCounts counts;
};
// The account site's "last|id,count,id,count..." text.
AccountServers parse_characters_count(std::string_view text);

// Reshapes the web host's JSON with the account's counts.
core::Result<ServerList> parse_server_list(const nlohmann::ordered_json& value, std::string_view characters_count);
// Reads `characters_count` from the session texts.
core::Result<ServerList> parse_server_list(const nlohmann::ordered_json& value);

// Fetches, reshapes and encodes the list.
core::Result<std::vector<std::uint8_t>> get_server_list(const ServerListSource& source);

// What the client gets when the list cannot be had: no servers, the default
// last server and sort criterion.
std::vector<std::uint8_t> fallback_server_list_bytes();

// Answers one server-list request with reply 6 from `launcher` to `client`,
// written only to `client_process` when that is given.
void handle_server_list_request(WindowHandle client, WindowHandle launcher, const ServerListSource& source,
                                std::optional<pid_t> client_process = std::nullopt);

}  // namespace velmorlib::game

// Reshaping the web host's server list JSON into a ServerList.
#include "velmorlib/game/server_list.h"

#include "game_log.h"
#include "velmorlib/game/text.h"
#include "velmorlib/game/wire.h"

namespace velmorlib::game {

using json = nlohmann::ordered_json;

namespace {

// Splits on every occurrence of sep and always returns at least one part; empty pieces are kept,
// so "a||b" gives "a", "", "b" and an empty text gives one empty part. The views point into text,
// which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// Gives null both when obj is not an object and when the key is absent, so callers can chain it
// straight into unsigned_of or string_of.
const json* member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A whole non-negative JSON number written without fraction or exponent.
std::optional<std::uint64_t> unsigned_of(const json* v) {
    // Negative integers, floats, strings and missing values all give nullopt; a signed but
    // non-negative integer is accepted and widened.
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

const std::string* string_of(const json* v) { return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr; }

// Formats the map as "{1: 3, 7: 0}" for the log, in the map's iteration order.
std::string describe_counts(const CharacterCounts& counts) {
    std::string out = "{";
    bool first = true;
    for (const auto& [id, n] : counts) {
        if (!first) out += ", ";
        first = false;
        out += std::to_string(id) + ": " + std::to_string(n);
    }
    return out + "}";
}

// Builds one entry, returning an error at the first missing required field. Required are id, name,
// title, category, queue, port, and address or host; population only when available is non-zero.
core::Result<ServerInfo> parse_server(const json& element, const CharacterCounts& counts) {
    ServerInfo s;
    auto id = unsigned_of(member(element, "id"));
    if (!id) return core::err("Missing or invalid 'id' field");
    s.id = static_cast<std::uint32_t>(*id);

    // Servers the account has no entry for show a count of 0. The count becomes a suffix on both
    // name and title: name "Alpha" with 3 characters gives "Alpha(3)".
    auto count_it = counts.find(s.id);
    std::uint32_t count = count_it == counts.end() ? 0 : count_it->second;
    // A missing or invalid available counts as 0, which makes the server show the offline text and
    // waives the population field.
    std::uint64_t available = unsigned_of(member(element, "available")).value_or(0);
    const json* name_value = member(element, "name");
    log::info("Processing server: id=" + std::to_string(s.id) +
              ", name=" + (name_value ? name_value->dump() : std::string("null")) +
              ", json_available=" + std::to_string(available));

    std::string suffix = "(" + std::to_string(count) + ")";
    const std::string* name = string_of(name_value);
    if (!name) return core::err("Missing or invalid 'name' field");
    std::string full_name = *name + suffix;
    const std::string* title = string_of(member(element, "title"));
    if (!title) return core::err("Missing or invalid 'title' field");
    std::string full_title = *title + suffix;
    log::info("Formatted server name: " + full_name);

    std::string population(OFFLINE_POPULATION_TEXT);
    if (available != 0) {
        const std::string* p = string_of(member(element, "population"));
        if (!p) return core::err("Missing or invalid 'population' field");
        population = *p;
    }

    std::string host;
    // address wins over host: when both are present host stays empty, and an address that
    // parse_ipv4 rejects becomes 0 rather than an error.
    if (const std::string* address = string_of(member(element, "address"))) {
        s.address = parse_ipv4(*address).value_or(0);
    } else if (const std::string* h = string_of(member(element, "host"))) {
        host = *h;
    } else {
        return core::err("Either 'address' or 'host' must be set");
    }

    const std::string* category = string_of(member(element, "category"));
    if (!category) return core::err("Missing or invalid 'category' field");
    const std::string* queue = string_of(member(element, "queue"));
    if (!queue) return core::err("Missing or invalid 'queue' field");
    auto port = unsigned_of(member(element, "port"));
    if (!port) return core::err("Missing or invalid 'port' field");
    s.port = static_cast<std::uint32_t>(*port);
    // Optional, unlike the fields above: its absence is not an error.
    const std::string* unavailable = string_of(member(element, "unavailable_message"));

    // All text goes out as UTF-16LE bytes; malformed UTF-8 turns into U+FFFD rather than failing.
    s.name = utf16le_bytes(full_name);
    s.category = utf16le_bytes(*category);
    s.title = utf16le_bytes(full_title);
    s.queue = utf16le_bytes(*queue);
    s.population = utf16le_bytes(population);
    s.server_flag = 1;
    if (unavailable) s.unavailable_message = utf16le_bytes(*unavailable);
    s.host = utf16le_bytes(host);
    return s;
}

}  // namespace

// Accepts one optional leading '+' then decimal digits only. The bound check after each digit
// stops the 64-bit accumulator before it can overflow: "+42" gives 42, while "4294967296", "" and
// "+" give nullopt.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    if (text.size() > 15) return std::nullopt;
    auto parts = split(text, '.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (auto p : parts) {
        if (p.empty() || p.size() > 3 || (p.size() > 1 && p.front() == '0')) return std::nullopt;
        unsigned n = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > 255) return std::nullopt;
        value = (value << 8) | n;
    }
    return value;
}

CharacterCounts parse_character_counts(const std::vector<std::string_view>& items) {
    CharacterCounts counts;
    // Reads items as id,count pairs: a trailing odd item is dropped, a pair with either side
    // unparsable is skipped, and a repeated id keeps the later count. ["1","3","7","x"] gives {1:
    // 3}.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        auto id = parse_u32(items[i]);
        auto n = parse_u32(items[i + 1]);
        if (id && n) counts[*id] = *n;
    }
    return counts;
}

AccountServers parse_characters_count(std::string_view text) {
    log::info("Raw credentials string: " + std::string(text));
    auto parts = split(text, '|');
    AccountServers out;
    // The text is split on '|' and the second part on ','. Its first comma field is the last
    // server id and also the first id of the pairs: "A|12,1,3" gives last id 12 and counts {12:
    // 1}, the lone "3" being dropped. Without a second part nothing is parsed.
    if (parts.size() >= 2 && !parts[1].empty()) {
        std::string_view second = parts[1];
        out.last_server_id = parse_u32(second.substr(0, second.find(','))).value_or(0);
    }
    if (parts.size() >= 2) out.counts = parse_character_counts(split(parts[1], ','));
    // parts[0] always exists because split returns at least one part.
    log::info("Parsed values - Last server: " + std::string(parts[0]) + ", Last server ID: " +
              std::to_string(out.last_server_id) + ", Character counts: " + describe_counts(out.counts));
    return out;
}

core::Result<ServerList> parse_server_list(const json& value, std::string_view characters_count) {
    AccountServers account = parse_characters_count(characters_count);
    const json* servers = member(value, "servers");
    if (!servers || !servers->is_array()) return core::err("No servers found in JSON");
    ServerList list;
    list.last_server_id = account.last_server_id;
    // One bad server fails the whole list; no partial list is returned.
    for (const auto& element : *servers) {
        auto s = parse_server(element, account.counts);
        if (!s) return core::err(s.error());
        list.servers.push_back(std::move(*s));
    }
    auto sort = unsigned_of(member(value, "sort_criterion"));
    list.sort_criterion = sort ? static_cast<std::uint32_t>(*sort) : DEFAULT_SORT_CRITERION;
    return list;
}

core::Result<ServerList> parse_server_list(const json& value) {
    // Takes the character counts from the stored credentials, so set_characters_count must have
    // run first for the counts to show.
    return parse_server_list(value, get_characters_count());
}

// Serialises a list with no servers and default ids; this is what the client receives when
// fetching or encoding fails.
std::vector<std::uint8_t> fallback_server_list_bytes() {
    ServerList empty;
    empty.last_server_id = DEFAULT_LAST_SERVER_ID;
    empty.sort_criterion = DEFAULT_SORT_CRITERION;
    return encode_server_list(empty);
}

}  // namespace velmorlib::game

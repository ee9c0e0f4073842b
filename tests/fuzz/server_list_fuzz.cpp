// The server-list reshaping over any account text and any JSON: a list it
// gives holds each server as the JSON says (names with their count suffix, a
// valid address or a host, never both), and its wire form reads back to it.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "fuzz_check.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/text.h"
#include "velmorlib/game/wire.h"

namespace {

using json = nlohmann::ordered_json;
using velmorlib::game::ServerInfo;
using velmorlib::game::ServerList;
using Bytes = std::vector<std::uint8_t>;

// The C library's reading of a dotted address, which refuses leading zeros
// too; the most significant byte first.
std::optional<std::uint32_t> reference_ipv4(const std::string& text) {
    in_addr addr{};
    // inet_pton reads a C string, so text holding a NUL byte would be cut short at it and read as
    // a shorter address; such text is refused before the call. inet_pton returns 1 only on
    // success.
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
    return ntohl(addr.s_addr);
}

// Reads a member as a non-negative whole number. Unsigned numbers are taken as they are, and
// signed ones only when at least 0. A missing, negative, fractional or non-number member gives
// nothing.
std::optional<std::uint64_t> whole(const json& obj, const char* key) {
    if (!obj.contains(key)) return std::nullopt;
    const json& v = obj.at(key);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// A minimal reader of the wire form: the fields of one message in order.
struct Field {
    // The field number, taken from the key shifted right by 3.
    std::uint32_t number;
    // The value of a wire-type-5 field, read as four bytes with the least significant first.
    // `bytes` holds the payload of a wire-type-2 field.
    std::uint32_t fixed = 0;
    Bytes bytes;
};

// Reads a base-128 varint at i, low seven bits first, and advances i past it. A varint cut off by
// the end, or one still running after 64 bits of shift, gives nothing. For example, bytes 0x96
// 0x01 give 0x16 | 1<<7 = 150.
std::optional<std::uint64_t> read_varint(const Bytes& in, std::size_t& i) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64 && i < in.size(); shift += 7) {
        const std::uint8_t b = in[i++];
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    return std::nullopt;
}

std::optional<std::vector<Field>> read_message(const Bytes& in) {
    std::vector<Field> fields;
    std::size_t i = 0;
    while (i < in.size()) {
        auto key = read_varint(in, i);
        if (!key) return std::nullopt;
        Field f{static_cast<std::uint32_t>(*key >> 3), 0, {}};
        // This reader knows only wire type 5 (four fixed bytes) and wire type 2 (a varint length,
        // then that many bytes). Any other wire type, varints included, makes the whole message
        // unreadable.
        if ((*key & 7) == 5) {
            if (in.size() - i < 4) return std::nullopt;
            for (int k = 0; k < 4; ++k) f.fixed |= static_cast<std::uint32_t>(in[i++]) << (8 * k);
        } else if ((*key & 7) == 2) {
            auto len = read_varint(in, i);
            // Comparing against in.size() - i rather than i + *len keeps a huge length from
            // overflowing the sum.
            if (!len || *len > in.size() - i) return std::nullopt;
            f.bytes.assign(in.begin() + static_cast<std::ptrdiff_t>(i),
                           in.begin() + static_cast<std::ptrdiff_t>(i + *len));
            i += *len;
        } else {
            return std::nullopt;
        }
        fields.push_back(std::move(f));
    }
    return fields;
}

// The server as the wire form gives it back; absent fields are 0 or empty.
std::optional<ServerInfo> decode_server(const Bytes& body) {
    auto fields = read_message(body);
    if (!fields) return std::nullopt;
    ServerInfo s;
    // Since last starts at 0, a field numbered 0 is refused as well.
    std::uint32_t last = 0;
    for (auto& f : *fields) {
        if (f.number <= last || f.number > 11) return std::nullopt;  // number order, known fields only
        last = f.number;
        switch (f.number) {
            case 1: s.id = f.fixed; break;
            case 2: s.name = f.bytes; break;
            case 3: s.category = f.bytes; break;
            case 4: s.title = f.bytes; break;
            case 5: s.queue = f.bytes; break;
            case 6: s.population = f.bytes; break;
            case 7: s.address = f.fixed; break;
            case 8: s.port = f.fixed; break;
            case 9: s.server_flag = f.fixed; break;
            case 10: s.unavailable_message = f.bytes; break;
            case 11: s.host = f.bytes; break;
        }
    }
    return s;
}

bool same(const ServerInfo& a, const ServerInfo& b) {
    return a.id == b.id && a.name == b.name && a.category == b.category && a.title == b.title && a.queue == b.queue &&
           a.population == b.population && a.address == b.address && a.port == b.port &&
           a.server_flag == b.server_flag && a.unavailable_message == b.unavailable_message && a.host == b.host;
}

// Decodes the encoded list and checks its order. Servers (field 1) come first and match the list
// one by one. Then comes the last server id (field 2), then the sort criterion (field 3). Fields 2
// and 3 appear only when nonzero, so when one is absent its zero start value stands in for it in
// the final comparison.
void check_wire(const ServerList& list, const std::string& why) {
    const Bytes bytes = velmorlib::game::encode_server_list(list);
    auto fields = read_message(bytes);
    FUZZ_CHECK(fields.has_value(), why);
    std::size_t next_server = 0;
    std::uint32_t last_id = 0, sort = 0;
    for (const auto& f : *fields) {
        if (f.number == 1) {
            FUZZ_CHECK(last_id == 0 && sort == 0 && next_server < list.servers.size(), why);
            auto s = decode_server(f.bytes);
            FUZZ_CHECK(s && same(*s, list.servers[next_server]), why);
            ++next_server;
        } else if (f.number == 2) {
            FUZZ_CHECK(sort == 0 && f.fixed != 0, why);
            last_id = f.fixed;
        } else {
            FUZZ_CHECK(f.number == 3 && f.fixed != 0, why);
            sort = f.fixed;
        }
    }
    FUZZ_CHECK(next_server == list.servers.size() && last_id == list.last_server_id && sort == list.sort_criterion,
               why);

    // The whole message fits a buffer of exactly its size and no smaller one.
    Bytes exact;
    // Encoding with a limit of exactly the encoded size must succeed and give the same bytes.
    FUZZ_CHECK(velmorlib::game::encode_server_list(list, exact, bytes.size()).ok() && exact == bytes, why);
    if (!bytes.empty()) {
        Bytes small;
        // One byte less must fail and leave the output empty.
        FUZZ_CHECK(!velmorlib::game::encode_server_list(list, small, bytes.size() - 1).ok() && small.empty(), why);
    }
}

// Id, name, title and port are read without checks here. This rests on the property that a list is
// given only when those members exist with these types.
void check_server(const ServerInfo& s, const json& element, const velmorlib::game::CharacterCounts& counts,
                  const std::string& why) {
    FUZZ_CHECK(s.id == static_cast<std::uint32_t>(*whole(element, "id")), why);
    // A server missing from the counts gets 0. So "Nordheim" with count 3 becomes "Nordheim(3)",
    // and with no count it becomes "Nordheim(0)", both in UTF-16LE.
    const auto count = counts.contains(s.id) ? counts.at(s.id) : 0u;
    const std::string suffix = "(" + std::to_string(count) + ")";
    FUZZ_CHECK(s.name == velmorlib::game::utf16le_bytes(element.at("name").get<std::string>() + suffix), why);
    FUZZ_CHECK(s.title == velmorlib::game::utf16le_bytes(element.at("title").get<std::string>() + suffix), why);
    FUZZ_CHECK(s.server_flag == 1 && s.port == static_cast<std::uint32_t>(*whole(element, "port")), why);

    // The address is the dotted text's value or 0, and a host comes only
    // without an address text.
    const bool address_text = element.contains("address") && element.at("address").is_string();
    if (address_text) {
        FUZZ_CHECK(s.host.empty(), why);
        FUZZ_CHECK(s.address == reference_ipv4(element.at("address").get<std::string>()).value_or(0), why);
    } else {
        FUZZ_CHECK(s.address == 0 && s.host == velmorlib::game::utf16le_bytes(element.at("host").get<std::string>()),
                   why);
    }
    // Every text is made of whole UTF-16 code units, so its byte length is even.
    for (const Bytes* text : {&s.name, &s.category, &s.title, &s.queue, &s.population, &s.unavailable_message, &s.host})
        FUZZ_CHECK(text->size() % 2 == 0, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the account's characters_count text, the rest the
    // web host's JSON.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // With no newline, the whole input is the characters text and the JSON body is empty.
    const std::size_t eol = input.find('\n');
    const std::string_view characters = eol == std::string_view::npos ? input : input.substr(0, eol);
    const std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
    const std::string why = velmor::fuzz::printable(input);

    // The account text is parsed on its own, to give the expected last server id and counts.
    const auto account = velmorlib::game::parse_characters_count(characters);
    // Read as the launcher's readers read outside JSON.
    auto parsed = core::parse_json(body);
    // A body that is not JSON says nothing about the reshaping, so the input is dropped.
    if (!parsed) return 0;
    const json value = std::move(*parsed);

    auto list = velmorlib::game::parse_server_list(value, characters);
    const bool has_servers = value.is_object() && value.contains("servers") && value.at("servers").is_array();
    // Any error is allowed when a servers array exists. Without one, the only allowed error is the
    // text "No servers found in JSON".
    if (!list) {
        FUZZ_CHECK(has_servers || list.error() == "No servers found in JSON", list.error());
        return 0;
    }
    FUZZ_CHECK(has_servers, why);
    const json& servers = value.at("servers");
    FUZZ_CHECK(list->servers.size() == servers.size(), why);
    FUZZ_CHECK(list->last_server_id == account.last_server_id, why);
    // The criterion is 3 when the member is absent or is not a non-negative whole number. The cast
    // keeps only the low 32 bits of larger values.
    FUZZ_CHECK(list->sort_criterion == static_cast<std::uint32_t>(whole(value, "sort_criterion").value_or(3)), why);
    for (std::size_t i = 0; i < servers.size(); ++i) check_server(list->servers[i], servers[i], account.counts, why);
    check_wire(*list, why);
    return 0;
}

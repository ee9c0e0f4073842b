/*
 * Serialises a ServerList into the Protocol Buffers wire format by hand. Each server becomes a
 * length-delimited field 1 whose body holds its fields 1 to 11, followed by last_server_id and
 * sort_criterion as fixed32 fields 2 and 3. Zero numbers and empty byte strings are left out, and
 * the length helpers mirror the writers, so the size computed up front matches what is written.
 */
#include "velmorlib/game/wire.h"

namespace velmorlib::game {
namespace {

constexpr std::uint8_t kWireFixed32 = 5;
constexpr std::uint8_t kWireLengthDelimited = 2;

// Little-endian base-128: seven bits per byte, high bit set on all but the last, so 300 gives AC
// 02.
void put_varint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_key(std::vector<std::uint8_t>& out, std::uint32_t field, std::uint8_t wire_type) {
    put_varint(out, (static_cast<std::uint64_t>(field) << 3) | wire_type);
}

void put_fixed32(std::vector<std::uint8_t>& out, std::uint32_t field, std::uint32_t v) {
    if (v == 0) return;
    put_key(out, field, kWireFixed32);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_bytes(std::vector<std::uint8_t>& out, std::uint32_t field, const std::vector<std::uint8_t>& b) {
    if (b.empty()) return;
    put_key(out, field, kWireLengthDelimited);
    put_varint(out, b.size());
    out.insert(out.end(), b.begin(), b.end());
}

std::size_t bytes_len(const std::vector<std::uint8_t>& b) {
    // One key byte is counted, which holds for field numbers up to 15: 1 + length varint +
    // payload.
    return b.empty() ? 0 : 1 + varint_len(b.size()) + b.size();
}
// Key byte plus four little-endian bytes.
std::size_t fixed_len(std::uint32_t v) { return v == 0 ? 0 : 5; }

}  // namespace

std::size_t varint_len(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

std::size_t server_raw_len(const ServerInfo& s) {
    return fixed_len(s.id) + bytes_len(s.name) + bytes_len(s.category) + bytes_len(s.title) + bytes_len(s.queue) +
           bytes_len(s.population) + fixed_len(s.address) + fixed_len(s.port) + fixed_len(s.server_flag) +
           bytes_len(s.unavailable_message) + bytes_len(s.host);
}

std::size_t servers_encoded_len(const std::vector<ServerInfo>& servers) {
    std::size_t n = 0;
    for (const auto& s : servers) {
        // Each server costs its body plus the varint of the body length; the one key byte per
        // server is added by the caller.
        std::size_t body = server_raw_len(s);
        n += body + varint_len(body);
    }
    return n;
}

void encode_server_raw(const ServerInfo& s, std::vector<std::uint8_t>& out) {
    put_fixed32(out, 1, s.id);
    put_bytes(out, 2, s.name);
    put_bytes(out, 3, s.category);
    put_bytes(out, 4, s.title);
    put_bytes(out, 5, s.queue);
    put_bytes(out, 6, s.population);
    put_fixed32(out, 7, s.address);
    put_fixed32(out, 8, s.port);
    put_fixed32(out, 9, s.server_flag);
    put_bytes(out, 10, s.unavailable_message);
    put_bytes(out, 11, s.host);
}

void encode_server_field(std::uint32_t field_number, const ServerInfo& s, std::vector<std::uint8_t>& out) {
    put_key(out, field_number, kWireLengthDelimited);
    put_varint(out, server_raw_len(s));
    encode_server_raw(s, out);
}

core::Status encode_server_list(const ServerList& list, std::vector<std::uint8_t>& out, std::size_t capacity_limit) {
    // list.servers.size() counts the one-byte key of each field-1 entry.
    std::size_t required = servers_encoded_len(list.servers) + list.servers.size() + fixed_len(list.last_server_id) +
                           fixed_len(list.sort_criterion);
    // Space already used in out counts against the limit, and nothing is written when the check
    // fails.
    std::size_t remaining = capacity_limit > out.size() ? capacity_limit - out.size() : 0;
    if (required > remaining)
        return core::err("failed to encode Protobuf message: insufficient buffer capacity (required: " +
                         std::to_string(required) + ", remaining: " + std::to_string(remaining) + ")");
    out.reserve(out.size() + required);
    for (const auto& s : list.servers) encode_server_field(1, s, out);
    put_fixed32(out, 2, list.last_server_id);
    put_fixed32(out, 3, list.sort_criterion);
    return {};
}

std::vector<std::uint8_t> encode_server_list(const ServerList& list) {
    std::vector<std::uint8_t> out;
    (void)encode_server_list(list, out);
    return out;
}

}  // namespace velmorlib::game

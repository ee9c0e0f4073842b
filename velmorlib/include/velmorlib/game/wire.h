#pragma once
// The server list in the Protocol Buffers wire form, written by hand: proto3
// rules (zero and empty fields left out), fields in number order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "velmorlib/game/server_list.h"

namespace velmorlib::game {

std::size_t varint_len(std::uint64_t v);
// Body length of one server, key bytes of the list not included.
std::size_t server_raw_len(const ServerInfo& s);
// Each body's length plus the length of that length as a varint.
std::size_t servers_encoded_len(const std::vector<ServerInfo>& servers);

void encode_server_raw(const ServerInfo& s, std::vector<std::uint8_t>& out);
void encode_server_field(std::uint32_t field_number, const ServerInfo& s, std::vector<std::uint8_t>& out);

// Appends the encoded list. With `capacity_limit` set, fails (writing
// nothing) when the buffer cannot grow to hold the whole message.
core::Status encode_server_list(const ServerList& list, std::vector<std::uint8_t>& out,
                                std::size_t capacity_limit = SIZE_MAX);
std::vector<std::uint8_t> encode_server_list(const ServerList& list);

}  // namespace velmorlib::game

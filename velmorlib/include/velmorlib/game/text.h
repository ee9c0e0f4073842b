#pragma once
// Text forms the game client receives and the log shows.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorlib::game {

// UTF-8 text as UTF-16LE code units, low byte first, no terminator or
// byte-order mark. Invalid UTF-8 sequences become U+FFFD.
std::vector<std::uint8_t> utf16le_bytes(std::string_view utf8);

// Bytes read as UTF-8, each invalid sequence shown as U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// Each byte as two lower-case hexadecimal digits, in order.
std::vector<std::string> payload_to_hex(std::span<const std::uint8_t> bytes);

}  // namespace velmorlib::game

#pragma once
// Code-point level helpers shared by the settings-file reader and writer, so
// both agree on what counts as white space.
#include <optional>
#include <string>
#include <string_view>

namespace velmor::settings {

// The white space the reader skips between items and trims from keys and
// values: ASCII blanks and line breaks, and the Unicode space characters.
bool is_ini_space(char32_t c);

// Decodes UTF-8; nothing when the bytes are not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

}  // namespace velmor::settings

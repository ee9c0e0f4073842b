#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace core {

using json = nlohmann::ordered_json;

// No document the launcher reads nests more than a few levels; the library
// copies and frees its values one call per level, so a document of a few
// ten thousand levels would end the process on its stack.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Why `text` must not reach the library's parser, or nothing: arrays and
// objects nested deeper than kJsonDepthLimit, or a NUL byte outside a string
// (the library's lexer takes one for the end of the input and would ignore
// whatever follows). One pass over the bytes, before any value is built.
std::optional<std::string> json_shape_fault(std::string_view text);

// The whole of `text`, by its length, as one JSON value, or the reader's
// description of the fault. Every reader of outside JSON parses through it.
template <class Json = json>
Result<Json> parse_json(std::string_view text) {
    if (auto fault = json_shape_fault(text)) return err(std::move(*fault));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const typename Json::exception& e) {
        return err(e.what());
    }
}

// How a JSON reader names a value it did not expect, in the form the page's
// error texts use: null, boolean `true`, integer `5`, floating point `5.0`,
// string "abc", sequence, map.
std::string describe_found(const json& value);

// Compact JSON text, byte for byte what `value.dump(-1, ' ', false,
// json::error_handler_t::replace)` writes (bytes that are not UTF-8 become
// U+FFFD), but several times faster on the plain ASCII texts that events
// mostly carry. The append forms add to `out`; the last one writes a text as
// a JSON string.
std::string dump_compact(const json& value);
void append_compact(std::string& out, const json& value);
void append_compact_string(std::string& out, const std::string& text);

// "invalid type: {found}, expected {what}"
std::string invalid_type(const json& value, const std::string& expected);
// "invalid value: {found}, expected {what}"
std::string invalid_value(const json& value, const std::string& expected);

}  // namespace core

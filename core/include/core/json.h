#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace core {

using json = nlohmann::ordered_json;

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

#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace core {

using json = nlohmann::ordered_json;

// How a JSON reader names a value it did not expect, in the form the page's
// error texts use: null, boolean `true`, integer `5`, floating point `5.0`,
// string "abc", sequence, map.
std::string describe_found(const json& value);

// "invalid type: {found}, expected {what}"
std::string invalid_type(const json& value, const std::string& expected);
// "invalid value: {found}, expected {what}"
std::string invalid_value(const json& value, const std::string& expected);

}  // namespace core

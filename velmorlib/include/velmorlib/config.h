#pragma once
// The service's endpoints, compiled in as one JSON document ("config.json")
// and parsed once, on first use.
#include <string>
#include <string_view>

#include "core/json.h"
#include "velmorlib/config_reader.h"

namespace velmorlib {

// The text of one top-level key. A key that is absent or not a string, or a
// document that is not JSON, ends the process with status 101.
std::string get_config_value(std::string_view key);

namespace config {

// The compiled-in document, byte for byte.
std::string_view embedded_document();

// The two steps of get_config_value over any document text; both end the
// process on failure ("Failed to parse config: ...", "KEY must be set in config.json").
core::json parse_document(std::string_view text);
std::string value_of(const core::json& document, std::string_view key);

}  // namespace config
}  // namespace velmorlib

#pragma once
// The reader of the endpoint document, without the process's end: the
// launcher's get_config_value and the build's check of the document share it,
// so the build refuses exactly what the launcher would refuse at first use.
#include <array>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace velmorlib::config {

// The keys the launcher reads, each of which must be a text.
inline constexpr std::array<std::string_view, 8> kKeysRead = {
    "LOGIN_ACTION_URL", "GET_ONE_TIME_PASS_URL", "GET_CHARACTER_COUNT_URL", "GET_ACCOUNT_PERMISSION_URL",
    "GET_USER_NO_URL",  "HASH_FILE_URL",         "FILE_SERVER_URL",         "SERVER_LIST_URL",
};

// Strict JSON: no comments, no trailing commas, nothing after the document,
// UTF-8 only. Error: "Failed to parse config: <the parser's description>".
core::Result<core::json> read_document(std::string_view text);

// The text under a top-level key. Error: "<key> must be set in config.json".
core::Result<std::string> text_value(const core::json& document, std::string_view key);

// Fails when a value holds a control character (an escaped NUL or line break
// among them): the launcher would send such an address cut short or split,
// not the one the document seems to hold. Only the build's check asks this.
core::Status plain_text(std::string_view key, std::string_view value);

}  // namespace velmorlib::config

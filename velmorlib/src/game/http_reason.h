#pragma once
// Reason phrases of HTTP status codes, from our own table.
#include <optional>
#include <string_view>

namespace velmorlib::game {

std::optional<std::string_view> reason_phrase(long status);

}  // namespace velmorlib::game

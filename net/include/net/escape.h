#pragma once
// Percent-encoding of one piece of a URL.
#include <optional>
#include <string>
#include <string_view>

namespace velmor::net {

// Every byte but RFC 3986's unreserved characters (ASCII letters, digits and
// "-._~") as %XX with upper-case digits. Nothing when no memory is left for it.
std::optional<std::string> percent_escape(std::string_view text);

}  // namespace velmor::net

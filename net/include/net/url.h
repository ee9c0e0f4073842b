#pragma once
// What part of a URL says where a request goes.
#include <optional>
#include <string>

namespace velmor::net {

// Scheme, host (lower case) and port (the scheme's own when none is written).
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// Nothing when the text is no URL with all three.
std::optional<Origin> origin_of(const std::string& url);

// The scheme in lower case; nothing when the text is no URL.
std::optional<std::string> scheme_of(const std::string& url);

// `reference` (a Location value) read against `base`, the address it came
// from; nothing when either cannot be read as a URL.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference);

// Why a request that started at `first` must not follow a redirect to `to`,
// or nothing when it may: one that starts on https stays on https, so that
// nobody on a plain path can answer in the server's name. The same text
// wherever a redirect is followed.
std::optional<std::string> refused_redirect(const std::string& first, const std::string& to);

}  // namespace velmor::net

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

}  // namespace velmor::net

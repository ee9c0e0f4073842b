#pragma once
// Follows the response heads of one transfer line by line.
#include <string>
#include <string_view>

namespace velmor::net {

struct HeadTracker {
    bool redirects_followed = true;
    long status = 0;
    bool has_location = false;
    std::string location;  // the head's Location value, as sent
    // Set by the line that ends a head that curl will follow.
    bool followed_redirect = false;
    // True for the line that ends a final head (see net/sink.h).
    bool feed(std::string_view line);
};

}  // namespace velmor::net

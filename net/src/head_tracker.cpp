#include "head_tracker.h"

#include <strings.h>
#include <cstdlib>

namespace velmor::net {

bool HeadTracker::feed(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        auto sp = line.find(' ');
        status = sp == std::string_view::npos ? 0 : std::strtol(line.data() + sp + 1, nullptr, 10);
        has_location = false;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool informational = status >= 100 && status < 200;
        const bool followed = redirects_followed && status >= 300 && status < 400 && has_location;
        return !informational && !followed;
    }
    return false;
}

}  // namespace velmor::net

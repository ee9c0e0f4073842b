/*
 * Reads one transfer's header lines in order. A status line resets the state kept per head, a
 * Location line records its trimmed value, and the blank line ends the head. That line reports
 * true only when the head is neither informational nor a redirect that curl follows.
 */
#include "head_tracker.h"

#include <strings.h>
#include <cstdlib>

namespace velmor::net {

bool HeadTracker::feed(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        auto sp = line.find(' ');
        // A status line with no space gives status 0; "HTTP/1.1 302 Found" gives 302.
        status = sp == std::string_view::npos ? 0 : std::strtol(line.data() + sp + 1, nullptr, 10);
        has_location = false;
        location.clear();
        followed_redirect = false;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        has_location = true;
        std::string_view value = line.substr(9);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        location = value;
    } else if (line == "\r\n" || line == "\n") {
        const bool informational = status >= 100 && status < 200;
        followed_redirect = redirects_followed && status >= 300 && status < 400 && has_location;
        return !informational && !followed_redirect;
    }
    return false;
}

}  // namespace velmor::net

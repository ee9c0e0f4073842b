#include "net/escape.h"

#include <climits>

#include <curl/curl.h>

namespace velmor::net {

std::optional<std::string> percent_escape(std::string_view text) {
    // curl measures a zero length itself, up to a NUL the view need not have.
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) return std::nullopt;
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

}  // namespace velmor::net

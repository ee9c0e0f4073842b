#pragma once
// The game files' HTTP requests on libcurl: one easy handle per request,
// http and https only, certificate checks on, redirects followed at most nine
// in a row, the environment's proxy settings unless a request says otherwise.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

typedef void CURL;
typedef void CURLSH;

namespace velmor::gamefiles {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// One GET whose whole body is read, whatever the status.
core::Result<HttpAnswer> http_get(const std::string& url);

// One GET that answers the final status as soon as its head is in; the body
// is never read. `limit` bounds the whole request.
core::Result<long> http_get_status(const std::string& url, std::chrono::milliseconds limit);

// Follows the response heads of one transfer line by line: `feed` is true
// for the line that ends a head curl will not follow (not 1xx, not a
// redirect with a target).
struct HeadTracker {
    long status = 0;
    bool has_location = false;
    bool feed(std::string_view line);
};

// Creates an easy handle with the common settings; nullptr when curl cannot.
CURL* new_easy_handle(const std::string& url, char* error_buffer);
// curl's text for a failed transfer: its detail buffer when filled.
std::string curl_error_text(int code, const char* error_buffer);

}  // namespace velmor::gamefiles

/*
 * Runs single GET requests through libcurl's easy interface. new_easy_handle applies the shared
 * settings once curl_global_init has succeeded; that init runs once, in a function-local static.
 * EasyHandle frees the handle on every return path. http_get collects the body through append_body
 * and then reads the status. http_get_status instead feeds each header line to a HeadTracker and
 * aborts the transfer, by returning 0 from the header callback, once the final head is complete,
 * so its status comes from the tracker even though curl then reports an error.
 */
#include "gamefiles/http_client.h"

#include <cstring>
#include <strings.h>

#include <curl/curl.h>

namespace velmor::gamefiles {

namespace {

struct EasyHandle {
    CURL* h;
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

// The body, given room for all of it once its length is known: grown piece
// by piece, a list of some megabytes is copied over and over into memory
// that is new each time. The spare bytes at the end spare the JSON reader a
// copy of its own (it wants that much padding behind the text).
struct BodySink {
    CURL* h;
    std::string* body;
    bool sized = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t n, void* user) {
    // A Content-Length above 256 MiB gets no up-front reservation, and the body still grows by
    // append.
    constexpr curl_off_t kLargestReserve = curl_off_t{256} << 20;
    constexpr std::size_t kSpare = 64;
    auto* sink = static_cast<BodySink*>(user);
    // Only the first call asks for the length, since curl knows it once the head has arrived; an
    // unknown length comes back as -1 and reserves nothing.
    if (!sink->sized) {
        sink->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
            length <= kLargestReserve)
            sink->body->reserve(static_cast<std::size_t>(length) + kSpare);
    }
    sink->body->append(data, size * n);
    // Returning fewer bytes than were given would make curl abort the transfer.
    return size * n;
}

// Ends the transfer at the end of the first head that curl will not follow.
struct HeadWatch {
    HeadTracker head;
    bool final_head = false;
};

std::size_t watch_head(char* data, std::size_t size, std::size_t n, void* user) {
    auto* w = static_cast<HeadWatch*>(user);
    if (w->head.feed(std::string_view(data, size * n))) {
        w->final_head = true;
        return 0;  // stop here: the body is not wanted
    }
    return size * n;
}

}  // namespace

bool HeadTracker::feed(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        auto sp = line.find(' ');
        // The status is the number after the first space: "HTTP/1.1 301 Moved" gives 301. Each new
        // status line clears the Location seen for an earlier head.
        status = sp == std::string_view::npos ? 0 : std::strtol(line.data() + sp + 1, nullptr, 10);
        has_location = false;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool informational = status >= 100 && status < 200;
        const bool followed = status >= 300 && status < 400 && has_location;
        return !informational && !followed;
    }
    return false;
}

std::string curl_error_text(int code, const char* error_buffer) {
    if (error_buffer && error_buffer[0]) return error_buffer;
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

CURL* new_easy_handle(const std::string& url, char* error_buffer) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return nullptr;
    CURL* h = curl_easy_init();
    if (!h) return nullptr;
    error_buffer[0] = 0;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 9L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    return h;
}

core::Result<HttpAnswer> http_get(const std::string& url) {
    char errbuf[CURL_ERROR_SIZE];
    EasyHandle e{new_easy_handle(url, errbuf)};
    if (!e.h) return core::err("failed to create the HTTP client");
    HttpAnswer answer;
    BodySink sink{e.h, &answer.body};
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(e.h);
    if (rc != CURLE_OK) return core::err(curl_error_text(rc, errbuf));
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

core::Result<long> http_get_status(const std::string& url, std::chrono::milliseconds limit) {
    char errbuf[CURL_ERROR_SIZE];
    EasyHandle e{new_easy_handle(url, errbuf)};
    if (!e.h) return core::err("failed to create the HTTP client");
    HeadWatch watch;
    curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, watch_head);
    curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &watch);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
    CURLcode rc = curl_easy_perform(e.h);
    // This is checked before rc because stopping in watch_head makes curl_easy_perform fail with a
    // write error, yet the status is already known.
    if (watch.final_head) return watch.head.status;
    if (rc != CURLE_OK) return core::err(curl_error_text(rc, errbuf));
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace velmor::gamefiles

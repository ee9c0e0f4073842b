#pragma once
// What one HTTP request asks for. Every request speaks http or https only and
// checks certificates against the system's store, or against the one that
// SSL_CERT_FILE / SSL_CERT_DIR name; nothing here can turn either off.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::net {

class ConnectionCache;

// A zero duration means no limit (for the connect timeout: curl's own).
struct Limits {
    std::chrono::milliseconds connect_timeout{0};
    // The whole request, head and body.
    std::chrono::milliseconds total{0};
    // How long the transfer may go without sending or receiving a byte.
    std::chrono::milliseconds stall_limit{0};
    // Watch the stall with curl's own low-speed check (under one byte a
    // second, over whole seconds) instead of on every callback. Cheaper on a
    // long transfer, but the burst of a posted form would hide a site that
    // then says nothing.
    bool stall_averaged = false;
};

enum class Redirects {
    // By curl, at most nine in a row, to http and https only; to https only
    // when the request starts on https (see refused_redirect in net/url.h).
    Follow,
    Manual,  // every head is final; the caller reads `location` and decides
};

struct Request {
    Request() = default;
    explicit Request(std::string url) : url(std::move(url)) {}

    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    // Sent as an application/x-www-form-urlencoded body with a POST. Not
    // copied: it must outlive the request.
    std::string_view body;
    Limits limits;
    Redirects redirects = Redirects::Follow;
    // The environment's proxy settings apply unless this is false.
    bool use_proxy = true;
    // Empty: no Accept-Encoding. "*": every encoding curl can decode.
    std::string accept_encoding;
    std::string user_agent;
    // Receive buffer in bytes; zero keeps curl's.
    std::size_t buffer_size = 0;
    // A connection cache kept by its owner, or null.
    const ConnectionCache* connections = nullptr;
};

}  // namespace velmor::net

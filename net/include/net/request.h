#pragma once
// What one HTTP request asks for. Every request speaks http or https only and
// checks certificates against the system's store, or against the one that
// SSL_CERT_FILE / SSL_CERT_DIR name; nothing here can turn either off.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::net {

class ConnectionCache;

// What bounds one request. A server may be slow, but not for ever: one that
// cannot be reached, that goes silent, or that sends slower than any real
// link, ends the request with an error. There is no limit on a whole request
// unless a role asks for one. Zero turns a bound off; the values here are
// what every role starts from.
struct Limits {
    // Name lookup, TCP and the TLS handshake.
    std::chrono::milliseconds connect_timeout{20000};
    // The whole request, head and body.
    std::chrono::milliseconds total{0};
    // How long the transfer may go, once connected, without sending or
    // receiving a byte, in the head as in the body.
    std::chrono::milliseconds stall_limit{30000};
    // Fewer than `floor_bytes_per_second` on average over a whole
    // `floor_window` is too slow: a head or body that drips a byte at a time
    // never stalls, yet never ends.
    std::uint64_t floor_bytes_per_second = 1024;
    std::chrono::milliseconds floor_window{60000};
    // The most that an answer kept in memory may hold, counted after
    // decoding, so that a compressed answer cannot grow past it.
    std::uint64_t kept_bytes = std::uint64_t{16} << 20;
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

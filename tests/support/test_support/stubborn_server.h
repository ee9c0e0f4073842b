#pragma once
// A server on 127.0.0.1 as rude as a broken real one: every connection gets
// one scripted behaviour on a raw socket, which a real HTTP server would not
// let a test do (say nothing after the request, drip a head, never answer a
// TLS hello, send more than it should).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

class RawConnection {
public:
    RawConnection(int fd, int stop) : fd_(fd), stop_(stop) {}

    // Reads one request head, and its body when it announces one; false when
    // the peer left or the server stops first.
    bool read_request() {
        std::string in;
        std::size_t end = std::string::npos;
        while ((end = in.find("\r\n\r\n")) == std::string::npos)
            if (!read_some(in)) return false;
        std::size_t want = end + 4;
        if (auto at = lower(in.substr(0, end)).find("content-length:"); at != std::string::npos)
            want += std::stoull(in.substr(at + 15));
        while (in.size() < want)
            if (!read_some(in)) return false;
        return true;
    }

    // False when the peer left or the server stops.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!wait_for(POLLOUT, -1)) return false;
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Waits `d`, taking in whatever comes; false when the peer left or the
    // server stops.
    bool pause(std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
            if (fds[1].revents) return false;
            if (fds[0].revents) {
                char buf[4096];
                if (::recv(fd_, buf, sizeof buf, 0) <= 0) return false;
            }
        }
    }

    // Until the peer leaves or the server stops.
    void linger() {
        while (pause(std::chrono::milliseconds(1000))) {
        }
    }

private:
    static std::string lower(std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    bool wait_for(short events, int ms) {
        pollfd fds[2] = {{fd_, events, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, ms) <= 0 || fds[1].revents) return false;
        return (fds[0].revents & events) != 0;
    }
    bool read_some(std::string& in) {
        if (!wait_for(POLLIN, -1)) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int fd_;
    int stop_;
};

using Behaviour = std::function<void(RawConnection&)>;

class StubbornServer {
public:
    explicit StubbornServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        accepter_ = std::thread([this] { accept_loop(); });
    }
    StubbornServer(const StubbornServer&) = delete;
    StubbornServer& operator=(const StubbornServer&) = delete;
    ~StubbornServer() {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        if (accepter_.joinable()) accepter_.join();
        for (auto& t : connections_) t.join();
        ::close(listener_);
        ::close(stop_);
    }

    // 0 when the socket could not be set up.
    int port() const { return port_; }
    std::string url(const std::string& scheme = "http", const std::string& path = "/answer") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void accept_loop() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] {
                RawConnection c(fd, stop_);
                behaviour_(c);
                ::close(fd);
            });
        }
    }

    Behaviour behaviour_;
    int listener_ = -1;
    int stop_ = ::eventfd(0, EFD_CLOEXEC);
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread accepter_;
};

namespace behaviours {

using namespace std::chrono_literals;

// Takes the request (or a TLS hello) and says nothing.
inline Behaviour silent() {
    return [](RawConnection& c) { c.linger(); };
}

// A status line, then a short header line at each `every`: always busy,
// never done.
inline Behaviour drip_head(std::chrono::milliseconds every = 100ms) {
    return [every](RawConnection& c) {
        if (!c.read_request() || !c.send("HTTP/1.1 200 OK\r\n")) return;
        while (c.pause(every) && c.send("X-Drip: 1\r\n")) {
        }
    };
}

// A head, then one byte of a body without end at each `every`.
inline Behaviour drip_body(std::chrono::milliseconds every = 100ms) {
    return [every](RawConnection& c) {
        if (!c.read_request() || !c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        while (c.pause(every) && c.send(" ")) {
        }
    };
}

// A 200 answer with `fields` (each ending in CRLF) and `body`, whole.
inline Behaviour answer(std::string fields, std::string body) {
    return [fields = std::move(fields), body = std::move(body)](RawConnection& c) {
        if (!c.read_request()) return;
        c.send("HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n");
        c.send(body);
        c.linger();
    };
}

// An announced body of `count` pieces of `piece` bytes, one at each `every`:
// a slow link, but a real one.
inline Behaviour trickle(std::size_t piece, std::chrono::milliseconds every, int count) {
    return [piece, every, count](RawConnection& c) {
        if (!c.read_request()) return;
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(piece * count) + "\r\n\r\n")) return;
        const std::string bytes(piece, '.');
        for (int i = 0; i < count; ++i)
            if (!c.pause(every) || !c.send(bytes)) return;
        c.linger();
    };
}

// A head announcing `length` bytes, then nothing.
inline Behaviour announcing(std::uint64_t length) {
    return [length](RawConnection& c) {
        if (!c.read_request()) return;
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
        c.linger();
    };
}

namespace detail {

// `bytes` as one chunk of a chunked body; empty, the chunk that ends it.
inline std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

// `count` blanks, in pieces, each piece as a chunk when `chunked`; false when
// the peer left, or when `until` came first.
inline bool send_blanks(RawConnection& c, std::uint64_t count, bool chunked,
                        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) {
    const std::string blanks(64 * 1024, ' ');
    const std::string blank_chunk = chunk(blanks);
    for (std::uint64_t left = count; left > 0;) {
        if (std::chrono::steady_clock::now() >= until) return false;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, blanks.size()));
        const std::string_view piece = std::string_view(blanks).substr(0, n);
        if (!(chunked ? c.send(n == blanks.size() ? blank_chunk : chunk(piece)) : c.send(piece))) return false;
        left -= n;
    }
    return true;
}

inline Behaviour padded(std::uint64_t size, std::string tail, std::string framing, bool chunked) {
    return [size, tail = std::move(tail), framing = std::move(framing), chunked](RawConnection& c) {
        if (!c.read_request()) return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (!c.send(head + framing + "\r\n") || !send_blanks(c, size - tail.size(), chunked)) return;
        if (chunked) c.send((tail.empty() ? "" : chunk(tail)) + chunk(""));
        else c.send(tail);
    };
}

}  // namespace detail

// A 200 answer of `size` bytes: blanks, then `tail` (a JSON document, so the
// whole is one). With `announced` the head says how long; otherwise the body
// ends when the connection does. Streamed, never held whole.
inline Behaviour padded(std::uint64_t size, std::string tail, bool announced = true) {
    return detail::padded(size, std::move(tail), announced ? "Content-Length: " + std::to_string(size) + "\r\n" : "",
                          false);
}

// As `padded`, in chunks: a body whose length shows only at its end.
inline Behaviour chunked_padded(std::uint64_t size, std::string tail) {
    return detail::padded(size, std::move(tail), "Transfer-Encoding: chunked\r\n", true);
}

// `head` (a status line and fields, each ending in CRLF) and then blanks
// without end: in chunks when `chunked`, else under whatever length the head
// announces. They go on until the peer leaves, or for `for_at_most`, when the
// connection is dropped: a client that would read them all fails in a
// bounded time instead of hanging its test.
inline Behaviour endless(std::string head, bool chunked, std::chrono::milliseconds for_at_most) {
    return [head = std::move(head), chunked, for_at_most](RawConnection& c) {
        const auto until = std::chrono::steady_clock::now() + for_at_most;
        if (c.read_request() && c.send(head + "\r\n"))
            detail::send_blanks(c, std::numeric_limits<std::uint64_t>::max(), chunked, until);
    };
}

}  // namespace behaviours

}  // namespace test_support

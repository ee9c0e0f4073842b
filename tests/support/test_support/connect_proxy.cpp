/*
 * Implements the loopback CONNECT proxy and the silent server. The constructor opens a stop pipe
 * and a listener on a port the kernel picks, then starts an accepting thread that gives each
 * client a worker thread. A worker reads the request head, dials the target, records it in
 * tunnels_ under mu_, and relays bytes both ways. Closing the pipe's write end in the destructor
 * wakes every poll on its read end, so the acceptor and all workers return before they are joined
 * and the descriptors closed.
 */
#include "test_support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support {

namespace {

// Bound to a free loopback port and listening; -1 when that failed.
int listen_loopback(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays zero, so bind picks a free one and getsockname reads it back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (s >= 0) ::close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

int connect_to(const std::string& host, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (s < 0 || ::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &a.sin_addr) != 1 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s >= 0) ::close(s);
        return -1;
    }
    return s;
}

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ConnectProxy::ConnectProxy() {
    // Without the stop pipe nothing is started and ok() stays false.
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    listener_ = listen_loopback(port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
    // Closing the write end makes the read end readable for every poll watching it, which ends the
    // accept loop and each serve loop.
    if (stop_[1] >= 0) ::close(stop_[1]);
    if (acceptor_.joinable()) acceptor_.join();
    // Joined only after the acceptor, the one thread that adds to workers_, has returned, so the
    // vector no longer changes.
    for (auto& w : workers_) w.join();
    if (listener_ >= 0) ::close(listener_);
    if (stop_[0] >= 0) ::close(stop_[0]);
}

std::vector<std::string> ConnectProxy::tunnels() const {
    std::lock_guard lock(mu_);
    return tunnels_;
}

void ConnectProxy::accept_loop() {
    for (;;) {
        pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // Returns on a poll error or once the stop pipe fires, even with a client waiting.
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        workers_.emplace_back([this, client] { serve(client); });
    }
}

// One client: its CONNECT head, then the tunnel.
void ConnectProxy::serve(int client) {
    std::string head;
    char buf[16384];
    // Stops at the blank line ending the head, or once 8192 bytes came without one; a single read
    // may also bring bytes past the head.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        pollfd fds[] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
    }
    const auto end = head.find("\r\n\r\n");
    // "CONNECT host:port HTTP/1.1"
    const auto sp = head.find(' '), sp2 = head.find(' ', sp + 1);
    const std::string target = sp2 == std::string::npos ? "" : head.substr(sp + 1, sp2 - sp - 1);
    const auto colon = target.rfind(':');
    int upstream = -1;
    // A head that never ended, another method or a target without a colon leaves upstream at -1
    // and the client gets the 502.
    if (end != std::string::npos && head.starts_with("CONNECT ") && colon != std::string::npos)
        upstream = connect_to(target.substr(0, colon), std::atoi(target.c_str() + colon + 1));
    if (upstream < 0) {
        const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        send_all(client, refusal, sizeof refusal - 1);
        ::close(client);
        return;
    }
    {
        std::lock_guard lock(mu_);
        // Recorded only after the upstream connection succeeded, so refused attempts are not
        // counted.
        tunnels_.push_back(target);
    }
    const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    bool open = send_all(client, established, sizeof established - 1);
    // Bytes that came after the head belong to the tunnel.
    if (open && head.size() > end + 4) open = send_all(upstream, head.data() + end + 4, head.size() - end - 4);
    while (open) {
        pollfd fds[] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents) break;
        for (int i = 0; i < 2 && open; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            // Index 1 - i is the other side; a zero read (a close) or a failed send ends the
            // tunnel in both directions.
            open = n > 0 && send_all(fds[1 - i].fd, buf, static_cast<std::size_t>(n));
        }
    }
    ::close(upstream);
    ::close(client);
}

// Only binds and listens; clients connect through the kernel's backlog and then receive nothing.
MuteServer::MuteServer() { listener_ = listen_loopback(port_); }

MuteServer::~MuteServer() {
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace test_support

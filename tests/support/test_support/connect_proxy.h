#pragma once
// A small HTTP proxy on a free loopback port that speaks only CONNECT, as an
// https_proxy does: it answers "HTTP/1.1 200 Connection established" once it
// has reached the target and then relays bytes both ways until either side
// closes. It counts the tunnels it opened.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    bool ok() const { return listener_ >= 0; }
    // "http://127.0.0.1:PORT", for https_proxy.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The targets ("host:port") of the tunnels opened so far.
    std::vector<std::string> tunnels() const;

private:
    void accept_loop();
    void serve(int client);

    int listener_ = -1;
    int port_ = -1;
    int stop_[2] = {-1, -1};  // a pipe whose closing ends every loop
    mutable std::mutex mu_;
    std::vector<std::string> tunnels_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A TCP server on a free loopback port that accepts and then never says a
// word: a TLS handshake with it never completes.
class MuteServer {
public:
    MuteServer();
    ~MuteServer();
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;
    // "https://127.0.0.1:PORT".
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = -1;
};

}  // namespace test_support

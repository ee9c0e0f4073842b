// A same-user process that does not follow the protocol, in one of four
// ways. It writes the window layer's frames itself, as such a peer would.
//
//   hostile_peer catch SOCKET RECORD
//       Listens at SOCKET (a socket file that someone may put in place of a
//       window's), answers every message as a window would, so a sender that
//       was caught notices nothing, and records "heard ID" for each; records
//       "listening" once ready. Ends on SIGTERM.
//   hostile_peer flood HWND COUNT RECORD
//       Sends COUNT requests 7 to the window HWND, none waiting for its
//       result, each naming as its own window a listener of this process that
//       takes the reply's connection and never answers. Records "sent N",
//       then holds every connection until SIGTERM.
//   hostile_peer hold HWND IDLE HELD RECORD
//       Keeps IDLE connections to HWND open that send nothing, opening a new
//       one for each that the window closes, and sends HELD requests 7 whose
//       replies a listener of this process takes and never answers. Records
//       "holding" once the window waits in all HELD replies and the IDLE
//       connections are open, then goes on until SIGTERM.
//   hostile_peer announce HWND COUNT BYTES
//       Opens COUNT connections to HWND, each announcing a frame of BYTES and
//       sending all of it but the last byte, side by side; ends once every
//       connection has sent that much or was closed by the window.
//   hostile_peer crowd HWND COUNT BYTES RECORD
//       Keeps COUNT connections to HWND open, opening a new one for each that
//       the window closes; each sends nothing (BYTES 0) or only the header of
//       a frame of BYTES, and then stalls. Records "crowding" once all are
//       open, and "replaced N" when it ends on SIGTERM.
//   hostile_peer churn HWND RECORD
//       Connects to HWND and closes again at once, in a loop, as fast as it
//       can. Records "churning" after its first connection, and when it ends
//       on SIGTERM "connected N" and "backlog full M": how often the window's
//       backlog took its connection and how often it had no room.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/descriptor_limit.h"
#include "platform/message_window.h"

namespace mw = platform::msgwin;

namespace {

constexpr std::uint32_t kFrameSend = 0x53454e44;   // "SEND"
constexpr std::uint32_t kFrameReply = 0x52504c59;  // "RPLY"
constexpr std::size_t kSendFixedBytes = 4 + 8 + 8 + 1 + 8;
constexpr std::uint64_t kEnterWorld = 7;

// Set by SIGTERM, read by every thread.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void on_term(int) { g_stop = true; }

std::FILE* g_record = nullptr;

void record(const std::string& line) {
    if (!g_record) return;
    std::fprintf(g_record, "%s\n", line.c_str());
    std::fflush(g_record);
}

std::string window_socket(mw::Hwnd h) {
    char name[40];
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".sock", h);
    return *mw::window_folder() + name;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
    return addr;
}

int listen_at(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address_of(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) return -1;
    return fd;
}

// A blocking connection, retried while the window's backlog is full.
int connect_to(const std::string& path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    sockaddr_un addr = address_of(path);
    while (!g_stop && std::chrono::steady_clock::now() < give_up) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        ::close(fd);
        if (errno != EAGAIN) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::vector<std::uint8_t> copy_data_frame(mw::Hwnd from, std::uint64_t id, std::string_view payload) {
    std::vector<std::uint8_t> out;
    put(out, kFrameSend);
    put(out, static_cast<std::uint32_t>(kSendFixedBytes + payload.size()));
    put(out, mw::WM_COPYDATA);
    put(out, from);
    put(out, std::uint64_t{0});
    put(out, std::uint8_t{1});
    put(out, id);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool read_exact(int fd, void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Accepts on `listener` until `done`; each connection goes to `take`.
template <class Take>
void accept_until(int listener, const std::atomic<bool>& done, Take take) {
    while (!done && !g_stop) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) take(conn);
    }
}

int catch_replies(const std::string& socket, const std::string& record_file) {
    g_record = std::fopen(record_file.c_str(), "a");
    int listener = listen_at(socket);
    if (!g_record || listener < 0) return 3;
    record("listening");
    std::atomic<bool> done{false};
    accept_until(listener, done, [](int conn) {
        timeval limit{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::uint32_t header[2];
        std::vector<std::uint8_t> body;
        if (read_exact(conn, header, sizeof header) && header[1] >= kSendFixedBytes &&
            header[1] <= mw::kMaxFrameBytes) {
            body.resize(header[1]);
            if (read_exact(conn, body.data(), body.size())) {
                std::uint64_t id;
                std::memcpy(&id, body.data() + 21, sizeof id);
                record("heard " + std::to_string(id));
                std::uint32_t reply_header[2] = {kFrameReply, 8};
                std::int64_t result = 1;
                ::send(conn, reply_header, sizeof reply_header, MSG_NOSIGNAL);
                ::send(conn, &result, sizeof result, MSG_NOSIGNAL);
            }
        }
        ::close(conn);
    });
    ::unlink(socket.c_str());
    return 0;
}

// A listener in the window folder that takes every connection (a reply's)
// and never answers; holds them until it ends.
class Sink {
public:
    Sink() {
        ::getrandom(&hwnd_, sizeof hwnd_, 0);
        hwnd_ = (hwnd_ & 0x7fffffffffffffffULL) | 1;
        socket_ = window_socket(hwnd_);
        listener_ = listen_at(socket_);
        if (listener_ >= 0)
            thread_ = std::thread([this] {
                accept_until(listener_, done_, [this](int conn) {
                    held_.push_back(conn);
                    ++taken_;
                });
            });
    }
    ~Sink() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : held_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
        ::unlink(socket_.c_str());
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    bool ok() const { return listener_ >= 0; }
    mw::Hwnd hwnd() const { return hwnd_; }
    long taken() const { return taken_; }

private:
    mw::Hwnd hwnd_ = 0;
    std::string socket_;
    int listener_ = -1;
    std::vector<int> held_;  // only the accepting thread touches it until it ends
    std::atomic<long> taken_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Requests 7 to `target` naming the sink's window, none waiting for its
// result; how many were sent.
long send_requests(mw::Hwnd target, const Sink& sink, long count) {
    const auto frame = copy_data_frame(sink.hwnd(), kEnterWorld, "Foo");
    const std::string target_socket = window_socket(target);
    long sent = 0;
    for (; sent < count && !g_stop; ++sent) {
        int fd = connect_to(target_socket);
        if (fd < 0) break;
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    return sent;
}

int flood(mw::Hwnd target, long count, const std::string& record_file) {
    g_record = std::fopen(record_file.c_str(), "a");
    if (!g_record) return 3;
    (void)platform::raise_descriptor_limit();  // the connections it holds need room
    Sink sink;
    if (!sink.ok()) return 4;
    const long sent = send_requests(target, sink, count);
    record("sent " + std::to_string(sent));
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return sent == count ? 0 : 5;
}

// Connections to a window that each send `greeting` (perhaps nothing) and
// then stall; one the window closes is replaced at once.
class Crowd {
public:
    Crowd(std::string target_socket, std::vector<std::uint8_t> greeting)
        : target_(std::move(target_socket)), greeting_(std::move(greeting)) {}
    ~Crowd() {
        for (const auto& c : conns_) ::close(c.fd);
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    bool open(long count) {
        for (long i = 0; i < count; ++i) {
            conns_.push_back({-1, POLLIN, 0});
            if (!connect_one(conns_.back())) return false;
        }
        return true;
    }
    // Waits a little for the window to close some, and replaces those.
    bool tend() {
        if (::poll(conns_.data(), conns_.size(), 20) < 0 && errno != EINTR) return false;
        for (auto& c : conns_) {
            if (c.revents == 0) continue;
            ::close(c.fd);
            ++replaced_;
            if (!connect_one(c)) return false;
        }
        return true;
    }
    long replaced() const { return replaced_; }

private:
    bool connect_one(pollfd& slot) {
        slot.fd = connect_to(target_);
        if (slot.fd < 0) return false;
        // The window may close it at once; that is for tend() to see.
        if (!greeting_.empty()) ::send(slot.fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        return true;
    }

    std::string target_;
    std::vector<std::uint8_t> greeting_;
    std::vector<pollfd> conns_;
    long replaced_ = 0;
};

int hold(mw::Hwnd target, long idle, long held, const std::string& record_file) {
    g_record = std::fopen(record_file.c_str(), "a");
    if (!g_record) return 3;
    (void)platform::raise_descriptor_limit();  // the connections it holds need room
    Sink sink;
    if (!sink.ok()) return 4;
    Crowd quiet(window_socket(target), {});
    if (!quiet.open(idle)) return 5;
    if (send_requests(target, sink, held) != held) return 6;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool holding = false;
    while (!g_stop) {
        if (!holding && sink.taken() >= held) {
            record("holding");
            holding = true;
        }
        if (!holding && std::chrono::steady_clock::now() > give_up) return 7;
        if (!quiet.tend() && !g_stop) return 8;
    }
    return 0;
}

int crowd(mw::Hwnd target, long count, std::uint32_t bytes, const std::string& record_file) {
    g_record = std::fopen(record_file.c_str(), "a");
    if (!g_record) return 3;
    (void)platform::raise_descriptor_limit();
    std::vector<std::uint8_t> header;
    if (bytes > 0) {
        put(header, kFrameSend);
        put(header, bytes);
    }
    Crowd crowd(window_socket(target), header);
    if (!crowd.open(count)) return 5;
    record("crowding");
    while (!g_stop)
        if (!crowd.tend() && !g_stop) return 8;  // a connection cut short by SIGTERM is no failure
    record("replaced " + std::to_string(crowd.replaced()));
    return 0;
}

int churn(mw::Hwnd target, const std::string& record_file) {
    g_record = std::fopen(record_file.c_str(), "a");
    if (!g_record) return 3;
    const sockaddr_un addr = address_of(window_socket(target));
    long connected = 0, full = 0;
    while (!g_stop) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return 4;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            if (++connected == 1) record("churning");
        } else if (errno == EAGAIN) {
            ++full;
        } else {
            ::close(fd);
            return 5;
        }
        ::close(fd);
    }
    record("connected " + std::to_string(connected));
    record("backlog full " + std::to_string(full));
    return 0;
}

int announce(mw::Hwnd target, long count, std::uint32_t bytes) {
    struct Conn {
        int fd = -1;
        std::size_t left = 0;
    };
    std::vector<Conn> conns;
    const std::string target_socket = window_socket(target);
    for (long i = 0; i < count; ++i) {
        int fd = connect_to(target_socket);
        if (fd < 0) return 4;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        std::uint32_t header[2] = {kFrameSend, bytes};
        if (::send(fd, header, sizeof header, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof header)) return 5;
        conns.push_back({fd, bytes - 1u});
    }
    const std::vector<std::uint8_t> chunk(64 * 1024, 0x55);
    std::size_t busy = conns.size();
    while (busy > 0 && !g_stop) {
        std::vector<pollfd> polls;
        for (const auto& c : conns)
            if (c.left > 0) polls.push_back({c.fd, POLLOUT, 0});
        if (::poll(polls.data(), polls.size(), 1000) < 0 && errno != EINTR) return 6;
        busy = 0;
        for (auto& c : conns) {
            if (c.left == 0) continue;
            ssize_t r = ::send(c.fd, chunk.data(), std::min(chunk.size(), c.left), MSG_NOSIGNAL);
            if (r > 0) c.left -= static_cast<std::size_t>(r);
            else if (r < 0 && errno != EAGAIN) c.left = 0;  // the window closed it
            busy += c.left > 0;
        }
    }
    for (const auto& c : conns) ::close(c.fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGTERM, on_term);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "catch" && argc == 4) return catch_replies(argv[2], argv[3]);
    if (mode == "flood" && argc == 5) return flood(std::stoull(argv[2]), std::stol(argv[3]), argv[4]);
    if (mode == "hold" && argc == 6) return hold(std::stoull(argv[2]), std::stol(argv[3]), std::stol(argv[4]), argv[5]);
    if (mode == "crowd" && argc == 6)
        return crowd(std::stoull(argv[2]), std::stol(argv[3]), static_cast<std::uint32_t>(std::stoul(argv[4])),
                     argv[5]);
    if (mode == "churn" && argc == 4) return churn(std::stoull(argv[2]), argv[3]);
    if (mode == "announce" && argc == 5)
        return announce(std::stoull(argv[2]), std::stol(argv[3]), static_cast<std::uint32_t>(std::stoul(argv[4])));
    return 2;
}

// A same-user process that tries to catch the launcher's replies: it waits
// for the stand-in client's window, then keeps swapping the window's socket
// file between its own listener and the client's until SIGTERM, and records
// every message that reaches its listener.
//
//   socket_swapper RECORD   one line per event: "swapping", "heard ID", "swaps N"
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"

namespace mw = platform::msgwin;

namespace {

volatile sig_atomic_t g_stop = 0;

void on_term(int) { g_stop = 1; }

std::FILE* g_record = nullptr;

void record(const std::string& line) {
    std::fprintf(g_record, "%s\n", line.c_str());
    std::fflush(g_record);
}

std::string socket_file(const std::string& folder, mw::Hwnd h) {
    char name[40];
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".sock", h);
    return folder + name;
}

int listen_at(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) return -1;
    return fd;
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

// Answers every message that arrives as the window would, so a sender that
// was caught notices nothing.
void serve(int listener, const std::atomic<bool>& done) {
    while (!done) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        timeval limit{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::uint32_t header[2];
        std::vector<std::uint8_t> body;
        if (read_exact(conn, header, sizeof header) && header[1] >= 29 && header[1] <= mw::kMaxFrameBytes) {
            body.resize(header[1]);
            if (read_exact(conn, body.data(), body.size())) {
                std::uint64_t id;
                std::memcpy(&id, body.data() + 21, sizeof id);
                record("heard " + std::to_string(id));
                std::uint32_t reply_header[2] = {0x52504c59, 8};
                std::int64_t result = 1;
                ::send(conn, reply_header, sizeof reply_header, MSG_NOSIGNAL);
                ::send(conn, &result, sizeof result, MSG_NOSIGNAL);
            }
        }
        ::close(conn);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    g_record = std::fopen(argv[1], "a");
    if (!g_record) return 2;
    ::signal(SIGTERM, on_term);
    auto folder = mw::window_folder();
    if (!folder) return 3;

    std::optional<mw::Hwnd> target;
    while (!g_stop && !target) {
        for (const auto& w : mw::enum_windows())
            if (w.class_name == "ZOLM_CLIENT_CLASS") target = w.hwnd;
        if (!target) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!target) return 4;

    const std::string victim = socket_file(*folder, *target);
    const std::string saved = *folder + "/swapper-" + std::to_string(::getpid()) + "-saved";
    const std::string mine = *folder + "/swapper-" + std::to_string(::getpid()) + "-mine";
    const std::string spare = *folder + "/swapper-" + std::to_string(::getpid()) + "-spare";
    if (::link(victim.c_str(), saved.c_str()) != 0) return 5;
    int listener = listen_at(mine);
    if (listener < 0) return 6;
    std::atomic<bool> done{false};
    std::thread server(serve, listener, std::cref(done));
    record("swapping");

    // Each rename replaces the path atomically, so the client's socket is
    // missing at no moment: a sender finds either listener.
    long swaps = 0;
    while (!g_stop) {
        if (::link(mine.c_str(), spare.c_str()) == 0 && ::rename(spare.c_str(), victim.c_str()) == 0) ++swaps;
        std::this_thread::sleep_for(std::chrono::microseconds(150));
        if (::link(saved.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), victim.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
    done = true;
    server.join();
    ::unlink(saved.c_str());
    ::unlink(mine.c_str());
    record("swaps " + std::to_string(swaps));
    std::fclose(g_record);
    return 0;
}

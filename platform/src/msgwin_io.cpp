/*
 * Carries the message-window wire format and the socket work bounded by a deadline. Send bodies
 * are packed into flat bytes and unpacked again. Reads and writes on non-blocking sockets fall
 * back to poll until a steady-clock deadline, and connections to a window's socket are tried again
 * while its backlog is full. read_exact and write_all loop until every byte has moved and call
 * wait_ready only when the socket would block, so one deadline covers the whole transfer.
 * connect_to builds its address with make_address and returns a non-blocking descriptor for these
 * helpers.
 */
#include "msgwin_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::msgwin::detail {

namespace {

// Appends the raw bytes of v in the host's byte order with no padding, so the encoded layout
// depends only on the order of the calls.
template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Reads a T from a position that may be unaligned, through memcpy, and moves p past it; the caller
// must first check that sizeof(T) bytes remain.
template <class T>
T get(const std::uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Milliseconds left for poll: zero once past the deadline, and at most 60 seconds so it fits an
// int; with 90 seconds left, poll waits 60 and wait_ready loops for the rest.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60'000 ? 60'000 : static_cast<int>(left);
}

}  // namespace

// Layout is msg (4 bytes), wparam (8), lparam (8), has_copy (1), copy_id (8), then the payload: 29
// fixed bytes, matching kSendFixedBytes.
std::vector<std::uint8_t> encode_send(const SendBody& body) {
    std::vector<std::uint8_t> out;
    out.reserve(kSendFixedBytes + body.payload.size());
    put(out, body.msg);
    put(out, body.wparam);
    put(out, body.lparam);
    put(out, body.has_copy);
    put(out, body.copy_id);
    out.insert(out.end(), body.payload.begin(), body.payload.end());
    return out;
}

// Fields are read in the order put wrote them; once the 29 fixed bytes are erased from the front,
// the vector itself becomes the payload. A body shorter than the fixed part yields nullopt.
std::optional<SendBody> decode_send(std::vector<std::uint8_t>&& bytes) {
    if (bytes.size() < kSendFixedBytes) return std::nullopt;
    const std::uint8_t* p = bytes.data();
    SendBody b;
    b.msg = get<std::uint32_t>(p);
    b.wparam = get<std::uint64_t>(p);
    b.lparam = get<std::uint64_t>(p);
    b.has_copy = get<std::uint8_t>(p);
    b.copy_id = get<std::uint64_t>(p);
    bytes.erase(bytes.begin(), bytes.begin() + kSendFixedBytes);
    b.payload = std::move(bytes);
    return b;
}

IoResult wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int ms = remaining_ms(deadline);
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return IoResult::Error;
        }
        // A poll that timed out with time still left, because of the 60-second cap, polls again;
        // only a passed deadline is a Timeout.
        if (r == 0) {
            if (Clock::now() >= deadline) return IoResult::Timeout;
            continue;
        }
        if (p.revents & events) return IoResult::Ok;
        // A hang-up or error while waiting to read counts as ready, so the caller's next recv
        // reports the end or the errno itself; while waiting to write it is an Error.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return (events & POLLIN) ? IoResult::Ok : IoResult::Error;
    }
}

// Fills all n bytes or fails; a peer that closes part way gives Eof even when some bytes had
// arrived.
IoResult read_exact(int fd, void* buf, std::size_t n, Clock::time_point deadline) {
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::recv(fd, p + done, n - done, 0);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0) return IoResult::Eof;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::Error;
        if (auto w = wait_ready(fd, POLLIN, deadline); w != IoResult::Ok) return w;
    }
    return IoResult::Ok;
}

IoResult write_all(int fd, const void* buf, std::size_t n, Clock::time_point deadline) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::size_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        ssize_t r = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
        if (r >= 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::Error;
        if (auto w = wait_ready(fd, POLLOUT, deadline); w != IoResult::Ok) return w;
    }
    return IoResult::Ok;
}

core::Status make_address(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The path needs one more byte for its terminator, so a path as long as sun_path is refused
    // rather than cut; the memcpy copies the terminator too.
    if (path.size() >= sizeof addr.sun_path) return core::err("window socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return {};
}

core::Result<UniqueFd> connect_to(const std::string& path, Clock::time_point deadline,
                                  const std::function<void()>& between, int* error_number) {
    sockaddr_un addr{};
    if (auto st = make_address(path, addr); !st) return core::err(st.error());
    // A crowd of other peers may keep the backlog full; a sender that waits
    // in the kernel is woken as soon as the window makes room, where one that
    // slept between tries would lose that room to whoever tries without end.
    constexpr std::chrono::microseconds kLongestWait{32'000};
    // Each blocking try may wait twice as long as the one before: 1, 2, 4, 8 and 16 ms, then 32 ms
    // for every later try, never past the deadline.
    std::chrono::microseconds wait{1'000};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        const bool last = left.count() <= 0;
        // Once the deadline has passed, one last try is made on a non-blocking socket, so a full
        // backlog fails at once instead of waiting.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (last ? SOCK_NONBLOCK : 0), 0));
        if (!fd) return core::err(std::string("socket: ") + std::strerror(errno));
        if (!last) {
            // SO_SNDTIMEO bounds how long this blocking connect waits in the kernel for room in
            // the backlog; with 10 ms left and wait at 32 ms, it waits 10 ms.
            const auto us = std::min(wait, left).count();
            const timeval limit{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
            ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            // A blocking try leaves a blocking descriptor, so it is made non-blocking here and
            // every path returns the same kind.
            if (!last && ::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0)
                return core::err(std::string("fcntl: ") + std::strerror(errno));
            return fd;
        }
        const int e = errno;
        if (error_number) *error_number = e;
        // Any errno but EAGAIN or EINTR, such as a missing or refusing socket, ends the loop at
        // once; only a full backlog or an interruption is tried again.
        if (e != EAGAIN && e != EINTR) return core::err(std::string("window not reachable: ") + std::strerror(e));
        if (last) return core::err(std::string("window not reachable in time: ") + std::strerror(e));
        // The failed descriptor is closed before `between` runs, so it is not held while the
        // caller serves its own windows.
        fd.reset();
        if (between) between();
        wait = std::min(wait * 2, kLongestWait);
    }
}

std::optional<pid_t> peer_pid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // The pid is the one SO_PEERCRED recorded for the peer; a zero or negative pid counts as
    // unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) return std::nullopt;
    return cred.pid;
}

}  // namespace platform::msgwin::detail

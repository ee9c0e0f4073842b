#include "msgwin_serve.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::msgwin::detail {

namespace {

// A peer that connected must deliver its frame within this time.
constexpr std::chrono::milliseconds kFrameLimit{5000};
// A sender writes its frame as soon as it has connected; a connection that
// has sent nothing by then is closed (enumeration's probes close at once).
constexpr std::chrono::milliseconds kSilenceLimit{1000};
constexpr std::size_t kReadChunk = 64 * 1024;
// The frame bodies one thread holds at once, arriving or waiting to be
// served: four of the largest frames. A body is counted in full once it
// begins to arrive (a header that nothing follows takes no room); one that
// does not fit waits, unread, until it does or its deadline passes.
constexpr std::size_t kBufferedBytes = 4 * kMaxFrameBytes;
// How long the listeners rest after an accept failed for want of resources;
// the connection waits in the backlog meanwhile.
constexpr std::chrono::milliseconds kAcceptRest{200};

}  // namespace

bool Incoming::accepting(Clock::time_point now) const { return now >= resting_until_; }

void Incoming::accept_all(const Listener& listener) {
    // Everything that waited when the look began is taken in this one: a
    // sender's connection never waits for turns behind a crowd's.
    for (int taken = 0; taken < std::max(listener.backlog, 1);) {
        int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the connection stays queued, and
            // the listener with it readable.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                resting_until_ = Clock::now() + kAcceptRest;
            return;  // nothing more waiting (or the listener is gone)
        }
        ++taken;
        Pending p;
        p.hwnd = listener.hwnd;
        p.frame_limit = listener.frame_limit;
        p.conn = UniqueFd(fd);
        p.accepted = Clock::now();
        p.deadline = p.accepted + kSilenceLimit;
        // A sender has written its frame by now, and a peer that only
        // connected and closed is done: neither needs a turn of its own.
        if (settle(p, read_some(p), p.accepted)) pending_.push_back(std::move(p));
    }
}

bool Incoming::waits_for_room(const Pending& p) const {
    return p.header_read == sizeof p.header && p.reserved < p.body_length && reserved_ + p.body_length > kBufferedBytes;
}

void Incoming::add_polls(std::vector<pollfd>& fds) const {
    for (const auto& p : pending_) fds.push_back({waits_for_room(p) ? -1 : p.conn.get(), POLLIN, 0});
}

std::optional<Clock::time_point> Incoming::next_deadline(bool serving) const {
    const auto now = Clock::now();
    if (serving && !complete_.empty()) return now;
    std::optional<Clock::time_point> first;
    if (resting_until_ > now) first = resting_until_;
    for (const auto& p : pending_)
        if (!first || p.deadline < *first) first = p.deadline;
    return first;
}

Incoming::Progress Incoming::read_some(Pending& p) {
    for (;;) {
        const bool in_header = p.header_read < sizeof p.header;
        if (!in_header && p.body.size() == p.body_length) return Progress::Complete;
        // Room for the body is taken once its first byte is there: a peer
        // that sent only a header holds none that a sender's frame could use.
        const bool unplaced = !in_header && p.reserved < p.body_length;
        std::size_t have = p.body.size();
        ssize_t r;
        if (in_header) {
            r = ::recv(p.conn.get(), p.header + p.header_read, sizeof p.header - p.header_read, 0);
        } else if (unplaced) {
            std::uint8_t first;
            r = ::recv(p.conn.get(), &first, 1, MSG_PEEK);
        } else {
            p.body.resize(have + std::min<std::size_t>(kReadChunk, p.body_length - have));
            r = ::recv(p.conn.get(), p.body.data() + have, p.body.size() - have, 0);
            p.body.resize(have + (r > 0 ? static_cast<std::size_t>(r) : 0));
        }
        if (r == 0) return Progress::Drop;  // a probe, or a peer that gave up
        if (r < 0) {
            if (errno == EINTR) continue;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? Progress::More : Progress::Drop;
        }
        p.deadline = p.accepted + kFrameLimit;  // it has begun to speak
        if (unplaced) {
            if (reserved_ + p.body_length > kBufferedBytes) return Progress::More;  // until there is room
            p.body.reserve(p.body_length);
            p.reserved = p.body_length;
            reserved_ += p.reserved;
            continue;
        }
        if (!in_header) continue;
        p.header_read += static_cast<std::size_t>(r);
        if (p.header_read < sizeof p.header) continue;
        FrameHeader h;
        std::memcpy(&h, p.header, sizeof h);
        if (h.kind != kFrameSend || h.length < kSendFixedBytes) return Progress::Drop;
        // Of a frame larger than the window takes only the fixed fields are
        // read, so the procedure can refuse the message by its id; the
        // payload is never read.
        p.body_length = h.length;
        if (h.length > p.frame_limit) {
            p.body_length = kSendFixedBytes;
            p.unread = h.length - kSendFixedBytes;
        }
    }
}

void Incoming::collect(std::span<const pollfd> polls) {
    std::vector<Pending> still;
    const auto now = Clock::now();
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        Pending& p = pending_[i];
        Progress progress = Progress::More;
        const bool polled = i < polls.size() && polls[i].fd >= 0;
        const bool ready = polled && polls[i].revents != 0;
        // One that waited for room is not polled: it is read once room is there.
        if (ready || (i < polls.size() && !polled && !waits_for_room(p))) progress = read_some(p);
        if (settle(p, progress, now)) still.push_back(std::move(p));
    }
    pending_ = std::move(still);
}

bool Incoming::settle(Pending& p, Progress progress, Clock::time_point now) {
    if (progress == Progress::Complete) {
        auto body = decode_send(std::move(p.body));
        const bool refusable = body && (p.unread == 0 || (body->msg == WM_COPYDATA && body->has_copy));
        // Asked only of a frame that came whole: most connections of a crowd never get here.
        const auto sender = refusable ? peer_pid(p.conn.get()) : std::nullopt;
        if (sender) {
            complete_.push_back(Request{p.hwnd, *sender, std::move(p.conn), std::move(*body), p.unread, p.reserved});
            return false;
        }
    } else if (progress == Progress::More && now < p.deadline) {
        return true;
    }
    // Its room is given back now, so its bytes go now too: a frame further
    // on may take that room in this same pass.
    decltype(p.body)().swap(p.body);
    reserved_ -= p.reserved;
    return false;
}

std::optional<Request> Incoming::next_request() {
    if (complete_.empty()) return std::nullopt;
    Request r = std::move(complete_.front());
    complete_.pop_front();
    reserved_ -= r.reserved;
    return r;
}

void answer(Request& request, const std::function<std::int64_t(const Message&)>& proc) {
    const SendBody& send = request.body;
    CopyData copy{send.copy_id, std::span<const std::uint8_t>(send.payload), request.unread_bytes};
    Message m{request.hwnd, send.msg, send.wparam, send.lparam, send.has_copy ? &copy : nullptr, request.sender};
    std::int64_t result = proc(m);

    FrameHeader rh{kFrameReply, sizeof result};
    std::uint8_t out[sizeof rh + sizeof result];
    std::memcpy(out, &rh, sizeof rh);
    std::memcpy(out + sizeof rh, &result, sizeof result);
    write_all(request.conn.get(), out, sizeof out, Clock::now() + kFrameLimit);
}

}  // namespace platform::msgwin::detail

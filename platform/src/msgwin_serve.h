#pragma once
// The connections a thread has accepted on its windows' listeners, read
// without blocking and each against a deadline of its own, so that a silent
// or slow peer never holds up another. What bounds the peers is bytes and
// time: the bodies held at once stay within a budget, and a connection that
// says nothing is soon closed; there is no count of connections.
#include <poll.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "msgwin_io.h"
#include "platform/message_window.h"

namespace platform::msgwin::detail {

// A window's listener as its owner thread polls it.
struct Listener {
    Hwnd hwnd = 0;
    int fd = -1;
    std::uint32_t frame_limit = 0;  // the largest frame body it takes
    int backlog = 0;                // how many connections may wait to be taken
};

// One request whose frame has arrived whole, with the connection its
// result goes back over. A copy-data request whose payload was larger than
// the window takes carries no payload: `unread_bytes` tells its size.
struct Request {
    Hwnd hwnd = 0;
    pid_t sender = 0;
    UniqueFd conn;
    SendBody body;
    std::size_t unread_bytes = 0;
    std::size_t reserved = 0;  // of the thread's budget of buffered bytes
};

class Incoming {
public:
    // Whether the listeners are worth polling: not for a while after an
    // accept failed for want of descriptors or memory, since the listener
    // stays readable then and polling it would only spin.
    bool accepting(Clock::time_point now) const;
    // Accepts the connections waiting on `listener`: at most as many as its
    // backlog holds, so a peer that keeps connecting cannot keep the thread
    // from its other work.
    void accept_all(const Listener& listener);
    // One entry per connection whose frame is still arriving, in the order
    // `collect` expects; one that waits for room in the budget of buffered
    // bytes is not polled (its descriptor is given as -1).
    void add_polls(std::vector<pollfd>& fds) const;
    // Reads what the ready connections have sent (`polls` as filled by
    // add_polls and then polled), drops broken, refused and expired ones,
    // and queues the requests that are complete.
    void collect(std::span<const pollfd> polls);
    // The oldest complete request, taken out of the queue.
    std::optional<Request> next_request();
    // The next moment to look again without any descriptor being ready: at
    // once while a request is queued and `serving`, else a frame's deadline
    // or the end of a rest of the listeners.
    std::optional<Clock::time_point> next_deadline(bool serving) const;

private:
    struct Pending {
        Hwnd hwnd = 0;
        UniqueFd conn;
        Clock::time_point accepted;
        Clock::time_point deadline;
        std::uint8_t header[sizeof(FrameHeader)] = {};
        std::size_t header_read = 0;
        std::vector<std::uint8_t> body;
        std::uint32_t body_length = 0;  // what is read of the body
        std::size_t unread = 0;         // payload bytes announced beyond the limit
        std::size_t reserved = 0;       // of the budget, once the body may arrive
        std::uint32_t frame_limit = 0;
    };
    enum class Progress { More, Complete, Drop };
    Progress read_some(Pending& p);
    // Queues the request of a frame that arrived whole and lets go of one
    // that is broken, refused or past its deadline; true while `p` is still
    // arriving.
    bool settle(Pending& p, Progress progress, Clock::time_point now);
    bool waits_for_room(const Pending& p) const;

    std::vector<Pending> pending_;
    std::deque<Request> complete_;
    std::size_t reserved_ = 0;
    Clock::time_point resting_until_{};
};

// Runs the window procedure for a request and writes its result back.
void answer(Request& request, const std::function<std::int64_t(const Message&)>& proc);

}  // namespace platform::msgwin::detail

#pragma once
// The connections a thread has accepted on its windows' listeners, read
// without blocking and each against a deadline of its own, so that a silent
// or slow peer never holds up another.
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
};

// One request whose frame has arrived whole, with the connection its
// result goes back over.
struct Request {
    Hwnd hwnd = 0;
    pid_t sender = 0;
    UniqueFd conn;
    SendBody body;
};

class Incoming {
public:
    // Whether the listeners are worth polling: not while the thread holds as
    // many connections as it may (the others wait in the backlog), nor for a
    // while after an accept failed for want of descriptors or memory, since
    // the listener stays readable then and polling it would only spin.
    bool accepting(Clock::time_point now) const;
    // Accepts the connections waiting on `listener`, up to the cap.
    void accept_all(const Listener& listener);
    // One entry per connection whose frame is still arriving, in the order
    // `collect` expects.
    void add_polls(std::vector<pollfd>& fds) const;
    // Reads what the ready connections have sent (`polls` as filled by
    // add_polls and then polled), drops broken, refused and expired ones,
    // and queues the requests that are complete.
    void collect(std::span<const pollfd> polls);
    // The oldest complete request, taken out of the queue.
    std::optional<Request> next_request();
    // The next moment to look again without any descriptor being ready: at
    // once while a request is queued, else a frame's deadline or the end of a
    // rest of the listeners.
    std::optional<Clock::time_point> next_deadline() const;

private:
    struct Pending {
        Hwnd hwnd = 0;
        pid_t sender = 0;
        UniqueFd conn;
        Clock::time_point deadline;
        std::uint8_t header[sizeof(FrameHeader)] = {};
        std::size_t header_read = 0;
        std::vector<std::uint8_t> body;  // grows only as bytes arrive
        std::uint32_t body_length = 0;
        std::uint32_t frame_limit = 0;
    };
    enum class Progress { More, Complete, Drop };
    static Progress read_some(Pending& p);

    std::size_t held() const { return pending_.size() + complete_.size(); }

    std::vector<Pending> pending_;
    std::deque<Request> complete_;
    Clock::time_point resting_until_{};
};

// Runs the window procedure for a request and writes its result back.
void answer(Request& request, const std::function<std::int64_t(const Message&)>& proc);

}  // namespace platform::msgwin::detail

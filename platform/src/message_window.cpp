// Window classes, windows, thread queues, the message loop and synchronous
// sends of the message-window layer.
#include "platform/message_window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "msgwin_folder.h"
#include "msgwin_io.h"
#include "msgwin_serve.h"

namespace platform::msgwin {

using namespace detail;

namespace {

thread_local ErrorCode t_last_error = ErrorCode::None;

void set_error(ErrorCode c) { t_last_error = c; }

// How many sends the calling thread waits in, one inside the other (a
// procedure served in a send's wait may send again).
thread_local int t_nesting = 0;

// One send's place in its thread's nesting while it waits.
class NestedSend {
public:
    NestedSend() { ++t_nesting; }
    ~NestedSend() { --t_nesting; }
    NestedSend(const NestedSend&) = delete;
    NestedSend& operator=(const NestedSend&) = delete;
};

// The messages of one thread: posted ones, the quit flag, the listeners of
// the windows it owns and the connections accepted on them (the latter only
// ever touched by the thread itself).
struct ThreadQueue {
    ThreadQueue() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    std::mutex mu;
    std::deque<QueuedMessage> posted;
    bool quit = false;
    UniqueFd wake;
    std::vector<Listener> listeners;
    Incoming incoming;

    void notify() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wake.get(), &one, sizeof one);
    }
    void drain() {
        std::uint64_t v;
        while (::read(wake.get(), &v, sizeof v) > 0) {
        }
    }
};

struct WindowRecord {
    std::string class_name;
    std::string title;
    std::string folder;
    UniqueFd listener;
    std::shared_ptr<ThreadQueue> owner;
};

// The process's share of what the system keeps for windows on other
// platforms: registered classes and this process's windows.
struct Registry {
    std::mutex mu;
    std::map<std::string, WndProc> classes;
    std::map<Hwnd, WindowRecord> windows;
};

Registry& registry() {
    static Registry r;
    return r;
}

thread_local std::shared_ptr<ThreadQueue> t_queue;

ThreadQueue& own_queue() {
    if (!t_queue) t_queue = std::make_shared<ThreadQueue>();
    return *t_queue;
}

Hwnd new_handle() {
    static std::atomic<std::uint64_t> counter{0};
    Hwnd h = 0;
    if (::getrandom(&h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
        h = (static_cast<Hwnd>(::getpid()) << 32) ^ ++counter;
    h &= 0x7fffffffffffffffULL;  // shows as a positive pointer-sized value
    return h == 0 ? 1 : h;
}

// The window's owner thread, or nothing for a window not of this process.
std::shared_ptr<ThreadQueue> owner_of(Hwnd hwnd) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    auto w = reg.windows.find(hwnd);
    if (w == reg.windows.end()) {
        set_error(ErrorCode::NoSuchWindow);
        return nullptr;
    }
    return w->second.owner;
}

std::optional<WndProc> proc_of(Hwnd hwnd) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    auto w = reg.windows.find(hwnd);
    if (w == reg.windows.end()) return std::nullopt;
    auto c = reg.classes.find(w->second.class_name);
    if (c == reg.classes.end()) return std::nullopt;
    return c->second;
}

std::int64_t call_proc(const Message& m) {
    auto proc = proc_of(m.hwnd);
    if (!proc) return 0;
    return (*proc)(m);
}

std::vector<Listener> listeners_of(ThreadQueue& q) {
    std::lock_guard lk(q.mu);
    return q.listeners;
}

enum class Pump { Ready, Again, Timeout, Error };

// Whether a wait also serves requests to the thread's windows.
enum class Serving { Yes, No };

// One wait of the calling thread for `fd` to be ready for `events`, until
// `deadline` (none: no limit). Meanwhile it accepts connections to the
// thread's windows and reads what all of them have sent, so no peer waits
// for another; unless `fd` is ready, and when `serving`, it then serves the
// oldest request that has arrived whole. One per wait: a procedure may send,
// and so wait and serve again, and every wait looks at its own `fd` and
// deadline between two requests.
Pump wait_serving(int fd, short events, std::optional<Clock::time_point> deadline, Serving serving) {
    std::vector<pollfd> fds{{fd, events, 0}};
    std::vector<Listener> ls;
    ThreadQueue* q = t_queue.get();
    if (q) {
        if (q->incoming.accepting(Clock::now())) ls = listeners_of(*q);
        for (const auto& l : ls) fds.push_back({l.fd, POLLIN, 0});
        q->incoming.add_polls(fds);
    }
    auto until = deadline;
    if (q) {
        auto next = q->incoming.next_deadline(serving == Serving::Yes);
        if (next && (!until || *next < *until)) until = next;
    }
    int ms = -1;
    if (until) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
        ms = left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 60'000));
    }
    int r = ::poll(fds.data(), fds.size(), ms);
    if (r < 0) return errno == EINTR ? Pump::Again : Pump::Error;
    const bool ready = (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    if (q) {
        q->incoming.collect(std::span<const pollfd>(fds).subspan(1 + ls.size()));
        for (std::size_t i = 0; i < ls.size(); ++i)
            if (fds[1 + i].revents & POLLIN) q->incoming.accept_all(ls[i]);
    }
    if (ready) return Pump::Ready;
    if (q && serving == Serving::Yes) {
        if (auto request = q->incoming.next_request()) answer(*request, call_proc);
    }
    if (deadline && Clock::now() >= *deadline) return Pump::Timeout;
    return Pump::Again;
}

// Waits for `fd`, serving messages sent to the calling thread's windows when
// `serving` (a nested send reaches us this way).
Pump pump_until(int fd, short events, Clock::time_point deadline, Serving serving) {
    for (;;) {
        Pump p = wait_serving(fd, events, deadline, serving);
        if (p != Pump::Again) return p;
    }
}

// Writes the whole frame, serving nothing meanwhile: a procedure served
// here could send and wait in turn, and the frame would lie half-written
// past its deadline. Reading goes on, so a window that sends to us while
// we write to it still gets its frame out. Ok also when the window took
// only the head of the frame and then answered and closed: its answer is
// read next.
IoResult write_frame(int fd, std::span<const std::uint8_t> frame, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < frame.size()) {
        ssize_t r = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (r >= 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE || errno == ECONNRESET) return IoResult::Eof;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::Error;
        switch (pump_until(fd, POLLOUT, deadline, Serving::No)) {
            case Pump::Ready: break;
            case Pump::Timeout: return IoResult::Timeout;
            default: return IoResult::Error;
        }
    }
    return IoResult::Ok;
}

core::Result<std::int64_t> send_frame(Hwnd to, const SendBody& body, std::chrono::milliseconds timeout,
                                      std::optional<pid_t> recipient_process) {
    if (kSendFixedBytes + body.payload.size() > kMaxFrameBytes) {
        set_error(ErrorCode::SystemFailure);
        return core::err("message too large: " + std::to_string(body.payload.size()) + " bytes");
    }
    if (!may_send()) {
        set_error(ErrorCode::NestedTooDeep);
        return core::err(std::to_string(kMaxSendNesting) + " sends already wait on this thread");
    }
    auto folder = window_folder();
    if (!folder) return core::err(folder.error());
    NestedSend nested;
    const auto deadline = Clock::now() + timeout;
    // Waiting for room in the window's backlog is part of the wait for its
    // answer: between the tries the thread's own windows are served.
    auto conn = connect_to(socket_path(*folder, to), deadline,
                           [] { (void)wait_serving(-1, 0, Clock::now(), Serving::Yes); });
    if (!conn) {
        set_error(ErrorCode::NoSuchWindow);
        return core::err(conn.error());
    }
    if (recipient_process && peer_pid(conn->get()) != recipient_process) {
        set_error(ErrorCode::WrongProcess);
        return core::err("the window does not belong to process " + std::to_string(*recipient_process));
    }
    std::vector<std::uint8_t> encoded = encode_send(body);
    FrameHeader h{kFrameSend, static_cast<std::uint32_t>(encoded.size())};
    const auto* header = reinterpret_cast<const std::uint8_t*>(&h);
    std::vector<std::uint8_t> frame(header, header + sizeof h);
    frame.insert(frame.end(), encoded.begin(), encoded.end());

    switch (write_frame(conn->get(), frame, deadline)) {
        case IoResult::Ok:
        case IoResult::Eof: break;  // an answer may still be there to read
        case IoResult::Timeout: return core::err("the window did not answer in time");
        case IoResult::Error: return core::err("the window refused the message");
    }
    if (auto p = pump_until(conn->get(), POLLIN, deadline, Serving::Yes); p != Pump::Ready)
        return core::err(p == Pump::Timeout ? "the window did not answer in time" : "send failed");
    FrameHeader rh;
    std::int64_t result = 0;
    if (read_exact(conn->get(), &rh, sizeof rh, deadline) != IoResult::Ok || rh.kind != kFrameReply ||
        rh.length != sizeof result || read_exact(conn->get(), &result, sizeof result, deadline) != IoResult::Ok)
        return core::err("the window closed the connection without an answer");
    return result;
}

}  // namespace

ErrorCode last_error() { return t_last_error; }

int sends_waiting() { return t_nesting; }

bool may_send() { return t_nesting < kMaxSendNesting; }

namespace detail {
void set_last_error(ErrorCode code) { set_error(code); }
}  // namespace detail

core::Status register_class(const std::string& class_name, WndProc proc) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    if (class_name.empty() || !proc) {
        set_error(ErrorCode::SystemFailure);
        return core::err("invalid window class");
    }
    if (!reg.classes.emplace(class_name, std::move(proc)).second) {
        set_error(ErrorCode::ClassExists);
        return core::err("window class already registered: " + class_name);
    }
    return {};
}

core::Status unregister_class(const std::string& class_name) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    auto c = reg.classes.find(class_name);
    if (c == reg.classes.end()) {
        set_error(ErrorCode::ClassNotRegistered);
        return core::err("window class not registered: " + class_name);
    }
    for (const auto& [h, w] : reg.windows) {
        if (w.class_name == class_name) {
            set_error(ErrorCode::ClassHasWindows);
            return core::err("window class still has windows: " + class_name);
        }
    }
    reg.classes.erase(c);
    return {};
}

bool class_registered(const std::string& class_name) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    return reg.classes.count(class_name) != 0;
}

core::Result<Hwnd> create_window(const std::string& class_name, const std::string& title, const WindowLimits& limits) {
    if (class_name.find('\n') != std::string::npos || title.find('\n') != std::string::npos) {
        set_error(ErrorCode::SystemFailure);
        return core::err("window class or title holds a line break");
    }
    if (!class_registered(class_name)) {
        set_error(ErrorCode::ClassNotRegistered);
        return core::err("window class not registered: " + class_name);
    }
    auto folder = window_folder();
    if (!folder) {
        set_error(ErrorCode::SystemFailure);
        return core::err(folder.error());
    }
    Hwnd hwnd = new_handle();
    std::string sock = socket_path(*folder, hwnd);
    // A crowd of other connections must not leave a sender without room.
    const int backlog = listen_backlog();
    auto listener = listen_at(sock, backlog);
    if (!listener) {
        set_error(ErrorCode::SystemFailure);
        return core::err(listener.error());
    }
    if (auto st = write_record(*folder, WindowInfo{hwnd, class_name, title, ::getpid()}); !st) {
        ::unlink(sock.c_str());
        set_error(ErrorCode::SystemFailure);
        return core::err(st.error());
    }
    ThreadQueue& q = own_queue();
    {
        std::lock_guard lk(q.mu);
        const auto payload_room = std::min(limits.max_copy_data_bytes, kMaxCopyDataBytes);
        q.listeners.push_back(
            Listener{hwnd, listener->get(), static_cast<std::uint32_t>(kSendFixedBytes + payload_room), backlog});
    }
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    reg.windows.emplace(hwnd, WindowRecord{class_name, title, *folder, std::move(*listener), t_queue});
    return hwnd;
}

bool destroy_window(Hwnd hwnd) {
    WindowRecord rec;
    {
        auto& reg = registry();
        std::lock_guard lk(reg.mu);
        auto w = reg.windows.find(hwnd);
        if (w == reg.windows.end()) {
            set_error(ErrorCode::NoSuchWindow);
            return false;
        }
        rec = std::move(w->second);
        reg.windows.erase(w);
    }
    {
        std::lock_guard lk(rec.owner->mu);
        std::erase_if(rec.owner->listeners, [&](const Listener& l) { return l.hwnd == hwnd; });
    }
    rec.owner->notify();  // its loop must stop polling the closed listener
    remove_entry(rec.folder, hwnd);
    return true;  // the listener closes with `rec`
}

int get_message(QueuedMessage& out) {
    ThreadQueue& q = own_queue();
    for (;;) {
        {
            std::lock_guard lk(q.mu);
            if (!q.posted.empty()) {
                out = q.posted.front();
                q.posted.pop_front();
                return 1;
            }
            if (q.quit) {
                q.quit = false;
                return 0;
            }
        }
        Pump p = wait_serving(q.wake.get(), POLLIN, std::nullopt, Serving::Yes);
        if (p == Pump::Error) {
            set_error(ErrorCode::SystemFailure);
            return -1;
        }
        if (p == Pump::Ready) q.drain();
    }
}

std::int64_t dispatch_message(const QueuedMessage& m) {
    return call_proc(Message{m.hwnd, m.msg, m.wparam, m.lparam, nullptr, ::getpid()});
}

bool post_message(Hwnd hwnd, std::uint32_t msg, std::uint64_t wparam, std::uint64_t lparam) {
    std::shared_ptr<ThreadQueue> owner = owner_of(hwnd);
    if (!owner) return false;
    {
        std::lock_guard lk(owner->mu);
        owner->posted.push_back(QueuedMessage{hwnd, msg, wparam, lparam});
    }
    owner->notify();
    return true;
}

void post_quit_message(int) {
    ThreadQueue& q = own_queue();
    {
        std::lock_guard lk(q.mu);
        q.quit = true;
    }
    q.notify();
}

std::int64_t def_window_proc(const Message&) { return 0; }

core::Result<std::int64_t> send_message(Hwnd to, std::uint32_t msg, std::uint64_t wparam, std::uint64_t lparam,
                                        std::chrono::milliseconds timeout) {
    SendBody body;
    body.msg = msg;
    body.wparam = wparam;
    body.lparam = lparam;
    return send_frame(to, body, timeout, std::nullopt);
}

core::Result<std::int64_t> send_copy_data(Hwnd to, Hwnd from, std::uint64_t id, std::span<const std::uint8_t> bytes,
                                          std::chrono::milliseconds timeout, std::optional<pid_t> recipient_process) {
    SendBody body;
    body.msg = WM_COPYDATA;
    body.wparam = from;
    body.has_copy = 1;
    body.copy_id = id;
    body.payload.assign(bytes.begin(), bytes.end());
    return send_frame(to, body, timeout, recipient_process);
}

}  // namespace platform::msgwin

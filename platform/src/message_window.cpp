// Window classes, windows, thread queues, the message loop and synchronous
// sends of the message-window layer.
#include "platform/message_window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "msgwin_folder.h"
#include "msgwin_io.h"

namespace platform::msgwin {

using namespace detail;

namespace {

// A peer that connected must deliver its frame within this time, so a silent
// or broken sender cannot stall a message loop.
constexpr std::chrono::milliseconds kServeReadLimit{5000};

thread_local ErrorCode t_last_error = ErrorCode::None;

void set_error(ErrorCode c) { t_last_error = c; }

// The messages of one thread: posted ones, the quit flag, and the listeners
// of the windows it owns.
struct ThreadQueue {
    ThreadQueue() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    std::mutex mu;
    std::deque<QueuedMessage> posted;
    bool quit = false;
    UniqueFd wake;
    std::vector<std::pair<Hwnd, int>> listeners;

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

// Serves one connection accepted on a window's listener: reads the frame,
// runs the window procedure and writes its result back.
void serve_connection(Hwnd hwnd, UniqueFd conn) {
    auto deadline = Clock::now() + kServeReadLimit;
    FrameHeader h;
    if (read_exact(conn.get(), &h, sizeof h, deadline) != IoResult::Ok) return;  // probe or broken peer
    if (h.kind != kFrameSend || h.length < kSendFixedBytes || h.length > kMaxFrameBytes) return;
    std::vector<std::uint8_t> body(h.length);
    if (read_exact(conn.get(), body.data(), body.size(), deadline) != IoResult::Ok) return;
    auto send = decode_send(body);
    if (!send) return;
    auto pid = peer_pid(conn.get());
    if (!pid) return;

    CopyData copy{send->copy_id, std::span<const std::uint8_t>(send->payload)};
    Message m{hwnd, send->msg, send->wparam, send->lparam, send->has_copy ? &copy : nullptr, *pid};
    std::int64_t result = call_proc(m);

    FrameHeader rh{kFrameReply, sizeof result};
    std::uint8_t out[sizeof rh + sizeof result];
    std::memcpy(out, &rh, sizeof rh);
    std::memcpy(out + sizeof rh, &result, sizeof result);
    write_all(conn.get(), out, sizeof out, Clock::now() + kServeReadLimit);
}

// Accepts one pending connection on the listener, if any, and serves it.
void serve_listener(Hwnd hwnd, int listener) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    serve_connection(hwnd, UniqueFd(fd));
}

std::vector<std::pair<Hwnd, int>> listeners_of(ThreadQueue& q) {
    std::lock_guard lk(q.mu);
    return q.listeners;
}

enum class Pump { Ready, Timeout, Error };

// Waits for `fd` to be ready for `events` while serving messages sent to the
// calling thread's windows (a nested send reaches us this way).
Pump pump_until(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        std::vector<pollfd> fds{{fd, events, 0}};
        std::vector<std::pair<Hwnd, int>> ls;
        if (t_queue) ls = listeners_of(*t_queue);
        for (auto& [h, lfd] : ls) fds.push_back({lfd, POLLIN, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Pump::Timeout;
        int r = ::poll(fds.data(), fds.size(), static_cast<int>(left > 60'000 ? 60'000 : left));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Pump::Error;
        }
        if (r == 0) continue;
        if (fds[0].revents & (events | POLLHUP | POLLERR)) return Pump::Ready;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                serve_listener(ls[i - 1].first, ls[i - 1].second);
                break;  // a handler may have destroyed windows: poll afresh
            }
        }
    }
}

core::Result<std::int64_t> send_frame(Hwnd to, const SendBody& body, std::chrono::milliseconds timeout) {
    if (kSendFixedBytes + body.payload.size() > kMaxFrameBytes) {
        set_error(ErrorCode::SystemFailure);
        return core::err("message too large: " + std::to_string(body.payload.size()) + " bytes");
    }
    auto folder = window_folder();
    if (!folder) return core::err(folder.error());
    auto conn = connect_to(socket_path(*folder, to));
    if (!conn) {
        set_error(ErrorCode::NoSuchWindow);
        return core::err(conn.error());
    }
    auto deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> encoded = encode_send(body);
    FrameHeader h{kFrameSend, static_cast<std::uint32_t>(encoded.size())};
    std::vector<std::uint8_t> frame(sizeof h);
    std::memcpy(frame.data(), &h, sizeof h);
    frame.insert(frame.end(), encoded.begin(), encoded.end());

    std::size_t done = 0;
    while (done < frame.size()) {
        ssize_t r = ::send(conn->get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (r >= 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return core::err("the window refused the message");
        if (auto p = pump_until(conn->get(), POLLOUT, deadline); p != Pump::Ready)
            return core::err(p == Pump::Timeout ? "the window did not answer in time" : "send failed");
    }

    if (auto p = pump_until(conn->get(), POLLIN, deadline); p != Pump::Ready)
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

core::Result<Hwnd> create_window(const std::string& class_name, const std::string& title) {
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
    auto listener = listen_at(sock);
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
        q.listeners.emplace_back(hwnd, listener->get());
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
        std::erase_if(rec.owner->listeners, [&](const auto& l) { return l.first == hwnd; });
    }
    rec.owner->notify();  // its loop must stop polling the closed listener
    remove_entry(rec.folder, hwnd);
    return true;  // the listener closes with `rec`
}

std::string window_class_name(Hwnd hwnd) {
    auto& reg = registry();
    std::lock_guard lk(reg.mu);
    auto w = reg.windows.find(hwnd);
    return w == reg.windows.end() ? std::string() : w->second.class_name;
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
        auto ls = listeners_of(q);
        std::vector<pollfd> fds{{q.wake.get(), POLLIN, 0}};
        for (auto& [h, fd] : ls) fds.push_back({fd, POLLIN, 0});
        int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            set_error(ErrorCode::SystemFailure);
            return -1;
        }
        if (fds[0].revents & POLLIN) q.drain();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                serve_listener(ls[i - 1].first, ls[i - 1].second);
                break;
            }
        }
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
    return send_frame(to, body, timeout);
}

core::Result<std::int64_t> send_copy_data(Hwnd to, Hwnd from, std::uint64_t id, std::span<const std::uint8_t> bytes,
                                          std::chrono::milliseconds timeout) {
    SendBody body;
    body.msg = WM_COPYDATA;
    body.wparam = from;
    body.has_copy = 1;
    body.copy_id = id;
    body.payload.assign(bytes.begin(), bytes.end());
    return send_frame(to, body, timeout);
}

}  // namespace platform::msgwin

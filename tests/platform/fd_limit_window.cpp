// Test helper: a window in a process that has run out of descriptors (the
// limit is the process's own, so it runs apart from the tests). A send's
// connection waits in the window's backlog while no descriptor is free to
// accept it; then descriptors are freed and the send must be answered.
//
//   fd_limit_window OUT
// Writes to OUT "cpu_ms W S": the CPU time the window's thread used over
// three seconds of that wait, and what a thread that does nothing but spin
// got over the same seconds (what this machine gives a spinning thread now,
// however loaded it is); then "result R" with the send's result or
// "error TEXT".
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"

namespace mw = platform::msgwin;

namespace {

constexpr std::uint32_t kStop = mw::WM_USER + 99;
constexpr std::uint32_t kAsk = mw::WM_USER + 7;

std::chrono::nanoseconds cpu_time(std::thread& t) {
    clockid_t clock{};
    timespec ts{};
    if (::pthread_getcpuclockid(t.native_handle(), &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

long ms(std::chrono::nanoseconds d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ofstream out(argv[1]);
    rlimit nofile{};
    ::getrlimit(RLIMIT_NOFILE, &nofile);
    nofile.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &nofile) != 0) return 3;

    std::promise<mw::Hwnd> made;
    std::thread window([&] {
        auto proc = [](const mw::Message& m) -> std::int64_t { return m.msg == kAsk ? 42 : 0; };
        auto h = mw::register_class("FD_LIMIT", proc) ? mw::create_window("FD_LIMIT", "fd limit")
                                                      : core::Result<mw::Hwnd>(core::err("no class"));
        made.set_value(h ? *h : 0);
        mw::QueuedMessage m;
        while (mw::get_message(m) > 0 && m.msg != kStop) mw::dispatch_message(m);
        if (h) mw::destroy_window(*h);
    });
    const mw::Hwnd hwnd = made.get_future().get();
    if (!hwnd) {
        window.join();
        return 4;
    }

    // Running before the descriptors are taken (a sanitizer's checks at a
    // thread's start need one); it spins only while the wait is measured.
    enum class Spin { Waiting, Spinning, Done };
    std::atomic<Spin> spin{Spin::Waiting};
    std::promise<void> spinner_up;
    std::thread spinner([&] {
        spinner_up.set_value();
        while (spin.load() == Spin::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (spin.load(std::memory_order_relaxed) == Spin::Spinning) {
        }
    });

    // The sender is started first: while no descriptor is free, nothing but
    // the layer's own calls may run (a sanitizer's checks need descriptors).
    std::promise<void> go;
    core::Result<std::int64_t> result = core::err("not sent");
    std::promise<void> sender_up;
    std::thread sender([&, started = go.get_future()]() mutable {
        sender_up.set_value();
        started.get();
        result = mw::send_message(hwnd, kAsk, 0, 0, std::chrono::seconds(60));
    });
    spinner_up.get_future().wait();
    sender_up.get_future().wait();

    // Every descriptor taken but one, which the sender's socket takes.
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int last = taken.back();
    taken.pop_back();
    ::close(last);
    go.set_value();
    // The sender's socket takes the one free descriptor; its connection is
    // waiting in the window's backlog once the socket has a peer.
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    for (int i = 0; i < 10000 && ::getpeername(last, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0; ++i) {
        peer_len = sizeof peer;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    spin = Spin::Spinning;
    const auto window_before = cpu_time(window);
    const auto spinner_before = cpu_time(spinner);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto window_used = cpu_time(window) - window_before;
    const auto spinner_used = cpu_time(spinner) - spinner_before;

    for (int i = 0; i < 16 && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    // Ended once descriptors are free again: a thread's end runs checks of
    // the sanitizers too.
    spin = Spin::Done;
    spinner.join();
    out << "cpu_ms " << ms(window_used) << " " << ms(spinner_used) << "\n";
    sender.join();
    out << (result ? "result " + std::to_string(*result) : "error " + result.error()) << "\n";
    mw::post_message(hwnd, kStop, 0, 0);
    window.join();
    for (int fd : taken) ::close(fd);
    return 0;
}

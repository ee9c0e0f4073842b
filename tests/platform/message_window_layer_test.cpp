// The message-window layer over Unix-domain sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/descriptor_limit.h"
#include "platform/message_window.h"
#include "platform/process.h"
#include "test_support/game_client.h"
#include "test_support/temp_dir.h"

namespace mw = platform::msgwin;

namespace {

using test_support::socket_file;

// A window owned by a thread of its own that runs the message loop until a
// quit; the procedure is given by the test.
class LoopThread {
public:
    LoopThread(const std::string& cls, const mw::WndProc& proc) {
        std::promise<mw::Hwnd> made;
        auto f = made.get_future();
        thread_ = std::thread([&, cls, proc] {
            EXPECT_TRUE(mw::register_class(cls, proc).ok());
            auto h = mw::create_window(cls, cls + " window");
            made.set_value(h ? *h : 0);
            mw::QueuedMessage m;
            while (mw::get_message(m) > 0) {
                if (m.msg == mw::WM_USER + 99) break;
                mw::dispatch_message(m);
            }
            if (h) mw::destroy_window(*h);
            (void)mw::unregister_class(cls);
        });
        hwnd = f.get();
    }
    ~LoopThread() {
        mw::post_message(hwnd, mw::WM_USER + 99, 0, 0);
        thread_.join();
    }
    mw::Hwnd hwnd = 0;

private:
    std::thread thread_;
};

class MessageWindowLayer : public ::testing::Test {
protected:
    void SetUp() override { test_support::game_capture(); }
};

TEST_F(MessageWindowLayer, NestedSendsReachTheWaitingSender) {
    // We send to B; B's procedure sends back to our window while we still
    // wait, and our procedure answers from inside that wait.
    LoopThread b("NEST_B", [&](const mw::Message& m) -> std::int64_t {
        if (m.msg != mw::WM_COPYDATA) return 0;
        auto inner = mw::send_copy_data(m.wparam, m.hwnd, 2, {});
        EXPECT_EQ(m.sender_pid, ::getpid());
        return inner ? *inner + 100 : -1;
    });
    ASSERT_TRUE(mw::register_class("NEST_SELF", [](const mw::Message& m) -> std::int64_t {
                    return m.copy ? static_cast<std::int64_t>(m.copy->id) * 10 : 0;
                }).ok());
    auto self = mw::create_window("NEST_SELF", "self");
    ASSERT_TRUE(self.ok());
    std::uint8_t payload[] = {1, 2, 3};
    auto r = mw::send_copy_data(b.hwnd, *self, 1, payload);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, 120);

    // A send to one's own window is served inside one's own wait as well.
    auto own = mw::send_copy_data(*self, *self, 4, {});
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(*own, 40);
    EXPECT_TRUE(mw::destroy_window(*self));
    EXPECT_TRUE(mw::unregister_class("NEST_SELF").ok());
}

// A frame's header and fixed fields as a peer that writes them itself sends
// them: `length` announced, a copy-data message with `id` or another one.
std::vector<std::uint8_t> frame_head(std::uint32_t length, std::uint32_t msg, std::uint64_t id) {
    std::vector<std::uint8_t> out;
    auto put = [&out](const auto& v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    };
    put(std::uint32_t{0x53454e44});
    put(length);
    put(msg);
    put(std::uint64_t{0});  // wparam
    put(std::uint64_t{0});  // lparam
    put(static_cast<std::uint8_t>(msg == mw::WM_COPYDATA));
    put(id);
    return out;
}

TEST_F(MessageWindowLayer, FramesOverTheCapAreRefusedByBothEnds) {
    std::atomic<int> calls{0};
    std::atomic<std::size_t> unread{0};
    LoopThread w("CAP_WINDOW", [&](const mw::Message& m) -> std::int64_t {
        if (m.copy) {
            unread = m.copy->unread_bytes;
            EXPECT_TRUE(m.copy->bytes.empty());
            EXPECT_EQ(m.copy->id, 9u);
        }
        return ++calls;
    });

    std::vector<std::uint8_t> big(mw::kMaxFrameBytes);
    auto refused = mw::send_copy_data(w.hwnd, 0, 1, big);
    EXPECT_FALSE(refused.ok());

    // A copy-data message announcing more than the window takes reaches the
    // procedure without its payload, and the sender hears the result; any
    // other frame announcing that much is cut off unanswered.
    const std::uint32_t over = mw::kMaxFrameBytes + 1;
    struct Case {
        std::uint32_t msg;
        std::optional<std::int64_t> result;
    };
    for (const Case& c : {Case{mw::WM_COPYDATA, 1}, Case{mw::WM_USER, std::nullopt}}) {
        SCOPED_TRACE(c.msg);
        int fd = test_support::connect_raw(w.hwnd);
        ASSERT_GE(fd, 0);
        const auto head = frame_head(over, c.msg, 9);
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        std::uint8_t reply[16];
        const ssize_t n = ::recv(fd, reply, sizeof reply, MSG_WAITALL);
        ::close(fd);
        if (!c.result) {
            EXPECT_EQ(n, 0) << "closed without an answer";
            continue;
        }
        ASSERT_EQ(n, 16);
        std::int64_t result;
        std::memcpy(&result, reply + 8, sizeof result);
        EXPECT_EQ(result, *c.result);
        EXPECT_EQ(unread, over - 29u) << "the announced payload";
    }

    auto ok = mw::send_message(w.hwnd, mw::WM_USER + 5, 0, 0);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, 2) << "the procedure ran for the refused copy data and the valid send";
}

TEST_F(MessageWindowLayer, EnumerationListsLiveWindowsAndSkipsStaleOnes) {
    LoopThread w("ENUM_LIVE", [](const mw::Message&) -> std::int64_t { return 0; });

    // A window whose process died: its record and socket remain, nobody listens.
    mw::Hwnd stale = 0x0123456789abcdefULL;
    std::string sock = socket_file(stale);
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    std::string record = sock.substr(0, sock.size() - 5) + ".window";
    std::ofstream(record) << "ENUM_STALE\nstale\n1\n";

    bool live_seen = false, stale_seen = false;
    for (const auto& info : mw::enum_windows()) {
        if (info.hwnd == w.hwnd) {
            live_seen = true;
            EXPECT_EQ(info.class_name, "ENUM_LIVE");
            EXPECT_EQ(info.title, "ENUM_LIVE window");
            EXPECT_EQ(info.pid, ::getpid());
        }
        if (info.hwnd == stale) stale_seen = true;
    }
    EXPECT_TRUE(live_seen);
    EXPECT_FALSE(stale_seen);
    EXPECT_FALSE(std::filesystem::exists(record)) << "the stale entry is cleared away";
    EXPECT_EQ(mw::find_window("ENUM_LIVE", "ENUM_LIVE window"), std::optional<mw::Hwnd>(w.hwnd));
    EXPECT_EQ(mw::find_window("ENUM_STALE", ""), std::nullopt);
    auto pid = mw::window_process(w.hwnd);
    ASSERT_TRUE(pid.ok());
    EXPECT_EQ(*pid, ::getpid());
}

TEST_F(MessageWindowLayer, ClassRegistrationIsExclusiveWhileItExists) {
    auto proc = [](const mw::Message&) -> std::int64_t { return 0; };
    ASSERT_TRUE(mw::register_class("ONCE_CLASS", proc).ok());
    EXPECT_FALSE(mw::register_class("ONCE_CLASS", proc).ok());
    EXPECT_EQ(mw::last_error(), mw::ErrorCode::ClassExists);

    auto h = mw::create_window("ONCE_CLASS", "t");
    ASSERT_TRUE(h.ok());
    EXPECT_FALSE(mw::unregister_class("ONCE_CLASS").ok()) << "a window of the class still exists";
    EXPECT_EQ(mw::last_error(), mw::ErrorCode::ClassHasWindows);
    EXPECT_TRUE(mw::destroy_window(*h));
    EXPECT_FALSE(mw::destroy_window(*h));
    EXPECT_FALSE(mw::send_message(*h, mw::WM_USER, 0, 0).ok()) << "a destroyed window is gone";
    EXPECT_TRUE(mw::unregister_class("ONCE_CLASS").ok());
    EXPECT_FALSE(mw::class_registered("ONCE_CLASS"));
    EXPECT_TRUE(mw::register_class("ONCE_CLASS", proc).ok()) << "free again once unregistered";
    EXPECT_TRUE(mw::unregister_class("ONCE_CLASS").ok());
    EXPECT_FALSE(mw::create_window("NEVER_REGISTERED", "t").ok());
}

TEST_F(MessageWindowLayer, PostedMessagesAndQuitStayInTheLoopOrder) {
    ASSERT_TRUE(mw::register_class("POST_CLASS", [](const mw::Message&) -> std::int64_t { return 0; }).ok());
    auto h = mw::create_window("POST_CLASS", "t");
    ASSERT_TRUE(h.ok());
    std::thread([&] { mw::post_message(*h, mw::WM_USER + 1, 7, 8); }).join();
    mw::post_quit_message(0);
    mw::QueuedMessage m;
    ASSERT_EQ(mw::get_message(m), 1);
    EXPECT_EQ(m.hwnd, *h);
    EXPECT_EQ(m.msg, mw::WM_USER + 1);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_EQ(m.lparam, 8u);
    EXPECT_EQ(mw::get_message(m), 0) << "the quit comes after the posted message";
    EXPECT_FALSE(mw::post_message(0x42, mw::WM_USER, 0, 0)) << "no window of this process";
    mw::destroy_window(*h);
    (void)mw::unregister_class("POST_CLASS");
}

TEST_F(MessageWindowLayer, ASendToAWindowThatDoesNotAnswerGivesUp) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    LoopThread w("SLOW_WINDOW", [&](const mw::Message&) -> std::int64_t {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return release; });
        return 5;
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = mw::send_message(w.hwnd, mw::WM_USER, 0, 0, std::chrono::milliseconds(200));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the window did not answer in time");
    // Not before its time, and not long after it, whatever the load.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(5));
    {
        std::lock_guard lk(mu);
        release = true;
    }
    cv.notify_all();
}

// The longest a listener's backlog may be here.
long system_backlog() {
    std::ifstream in("/proc/sys/net/core/somaxconn");
    long n = 0;
    return in >> n ? n : SOMAXCONN;
}

// Connections to `hwnd` that never speak, made without waiting, until its
// backlog has no room left (at most `most`); closed when it goes.
class FullBacklog {
public:
    FullBacklog(mw::Hwnd hwnd, long most) {
        const std::string path = socket_file(hwnd);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        for (long i = 0; i < most; ++i) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                full_ = errno == EAGAIN;
                ::close(fd);
                return;
            }
            fds_.push_back(fd);
        }
    }
    ~FullBacklog() {
        for (int fd : fds_) ::close(fd);
    }
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;
    bool full() const { return full_; }

private:
    std::vector<int> fds_;
    bool full_ = false;
};

TEST_F(MessageWindowLayer, ASendWaitsForRoomInAFullBacklogUntilItsDeadline) {
    // Both ends of every connection that fills the backlog live here.
    const long backlog = system_backlog();
    auto limit = platform::raise_descriptor_limit();
    ASSERT_TRUE(limit.ok()) << limit.error();
    if (*limit < static_cast<rlim_t>(2 * backlog + 256))
        GTEST_SKIP() << "the hard descriptor limit (" << *limit << ") has no room to fill a backlog of " << backlog
                     << " connections";

    constexpr std::uint32_t kHold = mw::WM_USER + 1, kRelease = mw::WM_USER + 2, kAsk = mw::WM_USER + 3;
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    auto release = [&] {
        {
            std::lock_guard lk(mu);
            released = true;
        }
        cv.notify_all();
    };
    std::promise<void> holding;
    // While its thread is held in a procedure, nothing takes the window's
    // connections off its backlog.
    LoopThread w("FULL_WINDOW", [&](const mw::Message& m) -> std::int64_t {
        if (m.msg != kHold) return 5;
        holding.set_value();
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return released; });
        return 1;
    });
    std::thread holder([&] { EXPECT_TRUE(mw::send_message(w.hwnd, kHold, 0, 0, std::chrono::minutes(2)).ok()); });
    holding.get_future().wait();
    std::optional<FullBacklog> crowd(std::in_place, w.hwnd, backlog + 16);
    EXPECT_TRUE(crowd->full()) << "no room left in a backlog of " << backlog;

    // A send waits for room up to its own deadline, and no longer.
    const auto start = std::chrono::steady_clock::now();
    auto late = mw::send_message(w.hwnd, kAsk, 0, 0, std::chrono::milliseconds(300));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "window not reachable in time: Resource temporarily unavailable");
    EXPECT_GE(waited, std::chrono::milliseconds(300));

    // While one waits for room, it serves its own thread's windows: the
    // message that lets the window go reaches the sender inside that wait,
    // so it surely began while the backlog was full.
    std::promise<mw::Hwnd> sender_window;
    core::Result<std::int64_t> asked = core::err("not sent");
    std::thread sender([&] {
        EXPECT_TRUE(mw::register_class("FULL_SENDER", [&](const mw::Message& m) -> std::int64_t {
                        if (m.msg != kRelease) return 0;
                        release();
                        return 7;
                    }).ok());
        auto self = mw::create_window("FULL_SENDER", "sender");
        sender_window.set_value(self ? *self : 0);
        asked = mw::send_message(w.hwnd, kAsk, 0, 0, std::chrono::minutes(1));
        if (self) mw::destroy_window(*self);
        (void)mw::unregister_class("FULL_SENDER");
    });
    const mw::Hwnd waiting = sender_window.get_future().get();
    auto let_go = mw::send_message(waiting, kRelease, 0, 0);
    release();  // in any case, so the threads end
    sender.join();
    holder.join();
    crowd.reset();
    ASSERT_TRUE(let_go.ok()) << let_go.error();
    EXPECT_EQ(*let_go, 7);
    ASSERT_TRUE(asked.ok()) << asked.error();
    EXPECT_EQ(*asked, 5);
}

TEST_F(MessageWindowLayer, AWindowOutOfDescriptorsWaitsForOneWithoutSpinning) {
    test_support::TempDir dir;
    auto out = dir / "out.txt";
    auto pid = platform::process::spawn(FD_LIMIT_WINDOW, {out.string()});
    ASSERT_TRUE(pid.ok()) << pid.error();
    auto status = platform::process::wait_exit(*pid);
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(status->code, 0u);
    std::ifstream in(out);
    std::string word;
    long window_ms = -1, spinner_ms = -1;
    std::string result;
    in >> word >> window_ms >> spinner_ms;
    ASSERT_EQ(word, "cpu_ms");
    std::getline(in >> std::ws, result);
    // A window thread that spins on the listener gets about the share of a
    // spinning thread, however loaded the machine is; one that waits uses
    // next to nothing.
    ASSERT_GT(spinner_ms, 100) << "the spinning thread got too little CPU to compare with";
    EXPECT_LT(window_ms * 10, spinner_ms) << "the window thread spun while no descriptor was free: " << window_ms
                                          << " ms of CPU against a spinning thread's " << spinner_ms << " ms";
    EXPECT_EQ(result, "result 42") << "served once descriptors were free again";
}

}  // namespace

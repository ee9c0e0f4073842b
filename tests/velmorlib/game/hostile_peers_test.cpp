// Same-user processes that do not follow the protocol, against the launcher's
// message window: the client it launched is still served, and nothing of the
// account's reaches them.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "peer_process.h"
#include "protocol_fixture.h"
#include "server_list_oracle.pb.h"

namespace game = velmorlib::game;
namespace mw = platform::msgwin;

namespace {

using gametest::holds_line;
using gametest::lines_of;
using gametest::Peer;
using gametest::Protocol;
using gametest::wait_until;

// Acts on every line the launcher logs, for as long as it lives.
class LogHook {
public:
    explicit LogHook(std::function<void(std::string_view)> act) {
        test_support::game_capture().on_message(std::move(act));
    }
    ~LogHook() { test_support::game_capture().on_message({}); }
    LogHook(const LogHook&) = delete;
    LogHook& operator=(const LogHook&) = delete;
};

// The process's resident memory in KiB: "VmRSS" now, "VmHWM" the peak.
std::size_t resident_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    return 0;
}

// Puts the file at `from` in place of `to` in one step: `to` is missing at no
// moment.
void replace_socket(const std::string& from, const std::string& to) {
    const std::string spare = to + ".spare";
    ASSERT_EQ(::link(from.c_str(), spare.c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(::rename(spare.c_str(), to.c_str()), 0) << std::strerror(errno);
}

TEST_F(Protocol, SilentAndSlowPeersDoNotHoldUpTheClient) {
    start_window("1,3,5");
    // Five peers that connect and say nothing, five that stop inside the header.
    std::vector<int> idle;
    for (int i = 0; i < 10; ++i) {
        int fd = test_support::connect_raw(hwnd);
        ASSERT_GE(fd, 0);
        if (i % 2) {
            ASSERT_EQ(::send(fd, "SEND", 4, MSG_NOSIGNAL), 4);
        }
        idle.push_back(fd);
    }
    auto started = std::chrono::steady_clock::now();
    run_stand_in(true);
    auto took = std::chrono::steady_clock::now() - started;
    for (int fd : idle) ::close(fd);
    stop_window();

    auto heard = test_support::read_record(record);
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    // One stalled peer used to cost 5 s; a loaded machine still answers well
    // within this.
    EXPECT_LT(took, std::chrono::seconds(3));
}

// How long the stand-in waited for each request of `id`, beyond what the
// launcher spent on it itself (`own`, subtracted in order).
std::vector<std::chrono::microseconds> waits(const std::vector<nlohmann::json>& heard, std::uint64_t id,
                                             const std::vector<std::chrono::microseconds>& own = {}) {
    std::vector<std::chrono::microseconds> out;
    for (const auto& r : heard)
        if (r.contains("request") && r["request"].get<std::uint64_t>() == id) {
            std::chrono::microseconds waited(r["waited_us"].get<std::int64_t>());
            if (out.size() < own.size()) waited -= own[out.size()];
            out.push_back(waited);
        }
    return out;
}

TEST_F(Protocol, IdleConnectionsAndHeldRepliesDoNotHoldUpTheClient) {
    // The fetch of the server list is the launcher's own work on request 5,
    // not a wait behind others: it is taken off that request's wait.
    using Clock = std::chrono::steady_clock;
    std::mutex mu;
    std::optional<Clock::time_point> fetch_began;
    std::vector<std::chrono::microseconds> fetches;
    std::atomic<int> held_replies_ended{0};
    LogHook timing([&](std::string_view line) {
        std::lock_guard lk(mu);
        if (line == "Event ID: 5") fetch_began = Clock::now();
        if (line.starts_with("Sending response message - Event: 6") && fetch_began)
            fetches.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *fetch_began));
        if (line == "SendMessageW result: 0") ++held_replies_ended;
    });
    start_window("1,3,5");
    const auto peer_record = dir / "peer.txt";
    Peer peer({"hold", std::to_string(hwnd), "200", "4", peer_record.string()});
    ASSERT_TRUE(peer.pid().ok()) << peer.pid().error();
    ASSERT_TRUE(wait_until([&] { return holds_line(peer_record, "holding"); }));
    run_stand_in(true);
    EXPECT_EQ(held_replies_ended, 0) << "the four replies were still held while the client asked";
    EXPECT_EQ(peer.end(), 0u);
    stop_window();

    auto heard = test_support::read_record(record);
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    std::lock_guard lk(mu);
    for (std::uint64_t id : {1u, 3u, 5u}) {
        SCOPED_TRACE("request " + std::to_string(id));
        auto waited = waits(heard, id, id == 5 ? fetches : std::vector<std::chrono::microseconds>{});
        ASSERT_EQ(waited.size(), 1u);
        EXPECT_LT(waited[0], std::chrono::milliseconds(100));
    }
    auto all = test_support::game_capture().take();
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         "INFO velmorlib::game Sending response message - Event: 8, Payload length: 3"),
              4);
}

TEST_F(Protocol, ALargeReplyIsWrittenWholeWhileAPeersRequestWaits) {
    // A reply far larger than a socket takes at once is written in many
    // steps. A peer's request 7 that names a window which never answers
    // arrives just as the reply begins: served in the middle of the reply,
    // its own reply would hold the thread until the launcher's reply had no
    // time left, and cut it off half-written.
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t kChars = 250'000;  // 1 MB: under ThreadSanitizer 8 MB outlast the client's wait
#else
    constexpr std::size_t kChars = 2'000'000;  // name and title as UTF-16: 8 MB
#endif
    const std::string text(kChars, 'N');
    service.knobs().set("serverlist.body", R"({"servers":[{"id":1,"name":")" + text + R"(","title":")" + text +
                                               R"(","address":"10.0.0.1","category":"c","queue":"q","port":7}]})");
    const auto peer_record = dir / "peer.txt";
    // Started on the window's thread, looked at on this one.
    std::mutex peer_mu;
    std::optional<Peer> peer;
    LogHook at_reply([&](std::string_view line) {
        std::lock_guard lk(peer_mu);
        if (!line.starts_with("Sending response message - Event: 6") || peer) return;
        peer.emplace(std::vector<std::string>{"flood", std::to_string(hwnd), "1", peer_record.string()});
        EXPECT_TRUE(wait_until([&] { return holds_line(peer_record, "sent 1"); }));
    });
    start_window("5");
    run_stand_in(true);
    {
        std::lock_guard lk(peer_mu);
        ASSERT_TRUE(peer.has_value());
        EXPECT_EQ(peer->end(), 0u);
    }
    stop_window();

    auto list = test_support::replies(test_support::read_record(record), 6);
    ASSERT_EQ(list.size(), 1u) << "the reply arrived";
    velmortest::ServerList parsed;
    ASSERT_TRUE(parsed.ParseFromString(gametest::unhex(list[0])));
    ASSERT_EQ(parsed.servers_size(), 1);
    EXPECT_EQ(parsed.servers(0).name().size(), 2 * (kChars + 3)) << "the name and its count (0), whole";
    EXPECT_EQ(parsed.servers(0).title().size(), 2 * (kChars + 3));
    EXPECT_TRUE(
        test_support::contains(test_support::game_capture().take(),
                               "ERROR velmorlib::game Refused event ID: 7: a reply to the game client is waiting"));
}

TEST_F(Protocol, ASenderThatCannotBeCheckedIsNotBlamed) {
    // The window runs out of descriptors as the client's request 1 arrives:
    // the owner of the reply window cannot be asked. The request goes
    // unanswered, and the line says so without calling the client a stranger.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> taken;
    LogHook exhaust([&](std::string_view line) {
        if (line == "Event ID: 1" && taken.empty()) {
            rlimit low = saved;
            low.rlim_cur = 256;
            ::setrlimit(RLIMIT_NOFILE, &low);
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        } else if (line.starts_with("Refused event ID: 1") || line.starts_with("Account Name Request")) {
            for (int fd : std::exchange(taken, {})) ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
    });
    start_window("1,3");
    run_stand_in(true);
    stop_window();

    auto heard = test_support::read_record(record);
    EXPECT_TRUE(test_support::replies(heard, 2).empty());
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u) << "served again once descriptors are free";
    for (const auto& r : heard) {
        if (r.contains("request")) {
            EXPECT_EQ(r["result"], 1);
        }
    }
    auto all = test_support::game_capture().take();
    EXPECT_TRUE(test_support::contains(
        all,
        "ERROR velmorlib::game Refused event ID: 1: its sender could not be checked: socket: Too many open files"));
    EXPECT_FALSE(test_support::any_contains(all, "outside the game client's process"));
}

TEST_F(Protocol, ASwappedSocketFileNeverCarriesAReplyAway) {
    // A foreign listener, put in place of the client window's socket file at
    // two moments of a request: before the window's owner is checked, and
    // between that check and the reply's own connection.
    const std::string folder = *mw::window_folder();
    const std::string foreign = folder + "/foreign.sock";
    const auto catcher_record = dir / "catcher.txt";
    Peer catcher({"catch", foreign, catcher_record.string()});
    ASSERT_TRUE(catcher.pid().ok()) << catcher.pid().error();
    ASSERT_TRUE(wait_until([&] { return holds_line(catcher_record, "listening"); }));

    struct Moment {
        std::string swap_at, restore_at;  // the lines that begin them
    };
    const Moment moments[] = {
        {"Sending response message - Event: 2, Payload length: 10", "SendMessageW result: "},
        {"Event ID: 3", "Refused event ID: 3 from a window outside the game client's process"},
    };
    std::size_t next = 0;
    bool swapped = false;
    std::string victim, saved;
    LogHook swapper([&](std::string_view line) {
        if (next == std::size(moments)) return;
        if (!swapped && line.starts_with(moments[next].swap_at)) {
            if (victim.empty()) {
                auto client = mw::find_window("ZOLM_CLIENT_CLASS", "ZOLM");
                ASSERT_TRUE(client.has_value());
                victim = test_support::socket_file(*client);
                saved = folder + "/client.sock";
                ASSERT_EQ(::link(victim.c_str(), saved.c_str()), 0);
            }
            replace_socket(foreign, victim);
            swapped = true;
        } else if (swapped && line.starts_with(moments[next].restore_at)) {
            replace_socket(saved, victim);
            swapped = false;
            ++next;
        }
    });
    start_window("1,3,5,1,3,5");
    run_stand_in(true);
    stop_window();
    EXPECT_EQ(catcher.end(), 0u);
    ::unlink(saved.c_str());

    EXPECT_EQ(next, std::size(moments)) << "every swap was made and undone";
    EXPECT_FALSE(test_support::any_contains(lines_of(catcher_record), "heard"))
        << "a reply reached the foreign listener";
    auto all = test_support::game_capture().take();
    EXPECT_TRUE(test_support::any_contains(all, "ERROR velmorlib::game Withheld reply 2: "));
    EXPECT_TRUE(test_support::contains(
        all, "ERROR velmorlib::game Refused event ID: 3 from a window outside the game client's process"));

    auto heard = test_support::read_record(record);
    for (const auto& r : heard) {
        if (r.contains("request")) {
            EXPECT_EQ(r["result"], 1);
        }
    }
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u) << "the second request 1 was answered";
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u) << "the second request 3 was answered";
    EXPECT_EQ(test_support::replies(heard, 6).size(), 2u);
}

TEST_F(Protocol, RepliesThatNeverReturnNestOnlySoDeep) {
    // Each request names a window that takes the reply's connection and never
    // answers; each arrives while the reply to the one before still waits.
    constexpr long kRequests = 10000;
    // A request is done once its reply was tried or refused; once all are,
    // the window waits in no reply any more.
    std::atomic<long> finished{0};
    std::atomic<bool> exited{false};
    LogHook count([&](std::string_view line) {
        if (line.starts_with("SendMessageW result: ") || line.starts_with("Refused event ID: 7: ")) ++finished;
        if (line == "Received WM_GAME_EXITED message") exited = true;
    });
    start_window("1,3,5");
    const auto peer_record = dir / "peer.txt";
    Peer peer({"flood", std::to_string(hwnd), std::to_string(kRequests), peer_record.string()});
    ASSERT_TRUE(peer.pid().ok()) << peer.pid().error();
    const auto sent = "sent " + std::to_string(kRequests);
    EXPECT_TRUE(wait_until([&] { return holds_line(peer_record, sent); }, std::chrono::minutes(10)));
    EXPECT_TRUE(wait_until([&] { return finished == kRequests; }, std::chrono::minutes(5))) << finished;

    run_stand_in(true);
    mw::post_message(hwnd, game::WM_GAME_EXITED, 0, 0);
    EXPECT_TRUE(wait_until([&] { return exited.load(); }));
    stop_window();
    EXPECT_EQ(peer.end(), 0u);

    auto heard = test_support::read_record(record);
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    auto all = test_support::game_capture().take();
    EXPECT_TRUE(
        test_support::any_contains(all, "ERROR velmorlib::game Refused event ID: 7: 4 replies are already waiting"));
}

TEST(HostilePeers, BodiesHeldAtOnceStayWithinABudget) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's allocator keeps the blocks it hands out from glibc's counts";
#endif
    // Bodies this large are mapped on their own and unmapped when freed, so
    // resident memory follows what the window holds: glibc would otherwise
    // raise its mapping threshold after the first free and keep later bodies
    // in a heap that does not shrink.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // A window of the layer's default limits, which takes frames of 16 MiB.
    test_support::game_capture();
    constexpr std::uint32_t kStop = mw::WM_USER + 99;
    std::promise<mw::Hwnd> made;
    std::thread owner([&] {
        ASSERT_TRUE(mw::register_class("BUDGET_WINDOW", [](const mw::Message&) -> std::int64_t { return 7; }).ok());
        auto h = mw::create_window("BUDGET_WINDOW", "budget");
        made.set_value(h ? *h : 0);
        mw::QueuedMessage m;
        while (mw::get_message(m) > 0 && m.msg != kStop) mw::dispatch_message(m);
        if (h) mw::destroy_window(*h);
        (void)mw::unregister_class("BUDGET_WINDOW");
    });
    const mw::Hwnd hwnd = made.get_future().get();
    ASSERT_NE(hwnd, 0u);

    // Eight peers each send all of a largest frame but its last byte: what
    // the window holds of them at once is four such frames, not eight. The
    // bodies are mapped blocks of their own, so the mapped bytes in use,
    // sampled while the peers send, are what the window holds (resident
    // memory would also count what the allocator has not handed back yet).
    std::atomic<bool> sampling{true};
    std::size_t peak_mapped = 0;
    std::thread sampler([&] {
        while (sampling) {
            peak_mapped = std::max(peak_mapped, ::mallinfo2().hblkhd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::size_t before = ::mallinfo2().hblkhd;
    Peer peer({"announce", std::to_string(hwnd), "8", std::to_string(mw::kMaxFrameBytes - 8)});
    const auto code = peer.pid().ok() ? peer.wait() : std::nullopt;
    sampling = false;
    sampler.join();
    ASSERT_TRUE(peer.pid().ok()) << peer.pid().error();
    EXPECT_EQ(code, 0u);
    const std::size_t peak = peak_mapped / 1024;
    auto served = mw::send_message(hwnd, mw::WM_USER, 0, 0);
    mw::post_message(hwnd, kStop, 0, 0);
    owner.join();

    EXPECT_LT(peak - before / 1024, 100u * 1024u) << "KiB of bodies held at the peak";
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(*served, 7) << "and it serves once they are gone";
}

TEST_F(Protocol, FramesAnnouncedTooLargeCostNoMemory) {
    start_window("1,3,5");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const std::size_t before = resident_kib("VmRSS");
    Peer peer({"announce", std::to_string(hwnd), "40", std::to_string(mw::kMaxFrameBytes)});
    ASSERT_TRUE(peer.pid().ok()) << peer.pid().error();
    run_stand_in(true);
    EXPECT_EQ(peer.wait(), 0u);
    const std::size_t peak = resident_kib("VmHWM");
    stop_window();

    EXPECT_LT(peak - before, 100u * 1024u) << "KiB more at the peak than before the peer came";
    auto heard = test_support::read_record(record);
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
}

}  // namespace

// The launcher's message window against the stand-in client as a real second
// process.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "protocol_fixture.h"
#include "server_list_oracle.pb.h"

namespace game = velmorlib::game;
namespace mw = platform::msgwin;

namespace {

using gametest::hex;
using gametest::Protocol;
using gametest::unhex;

TEST_F(Protocol, TheLaunchedClientGetsItsAnswers) {
    start_window("1,3,5,7:Foo,7,2,4,6,8,1000,1001,1016,1017,1020,1021,4294967297,18446744073709551615");
    run_stand_in(true);
    stop_window();

    auto heard = test_support::read_record(record);
    // The account name 12345 comes back as UTF-16LE, two bytes per digit, which is also the
    // payload length of 10 that the log reports.
    EXPECT_EQ(test_support::replies(heard, 2), (std::vector<std::string>{"31003200330034003500"}));
    EXPECT_EQ(test_support::replies(heard, 4), (std::vector<std::string>{hex(kTicket)}));
    // Both id-7 requests are echoed in order: the first carries Foo, the second carries nothing
    // and so gets an empty reply.
    EXPECT_EQ(test_support::replies(heard, 8), (std::vector<std::string>{"466f6f", ""}));
    int reply_count = 0, results_one = 0;
    for (const auto& r : heard) {
        if (r.contains("reply")) {
            ++reply_count;
            EXPECT_EQ(r["from"].get<std::uint64_t>(), hwnd) << "replies come from the launcher's window";
        }
        // The bool from the comparison adds 0 or 1, so any request whose result is not 1 leaves
        // the total short of 17.
        if (r.contains("request")) results_one += r["result"] == 1;
    }
    EXPECT_EQ(reply_count, 5) << "ids 1, 3, 5 and twice 7 are answered, nothing else";
    EXPECT_EQ(results_one, 17) << "every request returns 1";

    // The reply to request 5 is the encoded server list; parsing it with the generated protobuf
    // class checks the bytes independently of the encoder.
    auto list = test_support::replies(heard, 6);
    ASSERT_EQ(list.size(), 1u);
    velmortest::ServerList parsed;
    ASSERT_TRUE(parsed.ParseFromString(unhex(list[0])));
    ASSERT_EQ(parsed.servers_size(), 2);
    // The (2) suffix comes from the character count that the fixture sets for the last server.
    auto name = game::utf16le_bytes("Nordheim(2)");
    EXPECT_EQ(parsed.servers(0).name(), std::string(name.begin(), name.end()));
    EXPECT_EQ(parsed.last_server_id(), 2800u);

    auto all = test_support::game_capture().take();
    auto log = [&] {
        std::vector<std::string> m;
        for (const auto& l : all)
            if (l.rfind("INFO velmorlib::game ", 0) == 0) m.push_back(l.substr(21));
        return m;
    }();
    for (const char* line : {"Entering message loop",
                             "Received message: 74",
                             "Received WM_COPYDATA message",
                             "Event ID: 1",
                             "Payload (hex): ",
                             "Account Name Request - Sending: 12345",
                             "Sending response message - Event: 2, Payload length: 10",
                             "SendMessageW result: 1",
                             "Payload (hex): 46 6f 6f",
                             "Entered the world: Foo",
                             "Entered the lobby",
                             "Unhandled event ID: 2",
                             "Unhandled event ID: 8",
                             "Game started",
                             "Game event 1001 received",
                             "Game event 1016 received",
                             "Unhandled event ID: 1017",
                             "Game ended",
                             "Unhandled event ID: 4294967297",
                             "Unhandled event ID: 18446744073709551615",
                             "Received WM_GAME_EXITED message",
                             "Exiting message loop",
                             "Global state reset completed"})
        EXPECT_TRUE(test_support::contains(log, line)) << line;
    // The crash line is an error rather than an info line, so it is looked up in the full capture
    // and not in the filtered log.
    EXPECT_TRUE(test_support::contains(all, "ERROR velmorlib::game Game crash detected"));
    EXPECT_TRUE(test_support::any_contains(log, "Window created with HWND: 0x"));
    // Unregistering the class is the last thing logged, after the global state reset.
    EXPECT_EQ(log.back(), "Velmor ClassName does not exist or is already unregistered");
    // No captured line, whatever its level, may contain the fragment t1ck.
    for (const auto& l : all) EXPECT_EQ(l.find("t1ck"), std::string::npos) << "the ticket is never logged: " << l;

    // Once the window has stopped, the class is unregistered and the stored handle is cleared, so
    // a later window can be registered.
    EXPECT_FALSE(mw::class_registered(std::string(game::kLauncherClass)));
    EXPECT_FALSE(game::WINDOW_HANDLE().value.has_value());
}

TEST_F(Protocol, AForeignProcessGetsNoAccountData) {
    auto other = platform::process::spawn("/bin/sleep", {"30"});  // the "client" of this launch
    ASSERT_TRUE(other.ok());
    // The client is signalled before the window starts, so the sender checks already use this pid
    // when the first request arrives.
    ctx.client->signal(*other);
    start_window("3,1,5,7:Foo");
    run_stand_in(false);
    ::kill(*other, SIGKILL);
    (void)platform::process::wait_exit(*other);
    stop_window();

    auto heard = test_support::read_record(record);
    // Requests 3, 1 and 5 come from a process that is not the client, so none of them gets the
    // session ticket, the account name or the server list.
    EXPECT_TRUE(test_support::replies(heard, 4).empty());
    EXPECT_TRUE(test_support::replies(heard, 2).empty());
    EXPECT_TRUE(test_support::replies(heard, 6).empty());
    EXPECT_EQ(test_support::replies(heard, 8), (std::vector<std::string>{"466f6f"})) << "request 7 has no sender check";
    for (const auto& r : heard) {
        if (r.contains("request")) {
            // A refused request still returns 1 to its sender; only the reply is withheld.
            EXPECT_EQ(r["result"], 1);
        }
    }
    auto all = test_support::game_capture().take();
    for (const char* id : {"3", "1", "5"})
        EXPECT_TRUE(test_support::any_contains(all, std::string("ERROR velmorlib::game Refused event ID: ") + id))
            << id;
}

TEST_F(Protocol, AFailedServerListStillAnswersWithTheDefaults) {
    // A 404 from the list service does not leave the client without an answer, since it is sent
    // the fallback list bytes instead.
    EXPECT_EQ(server_list_replies("serverlist.status", "404"), (std::vector<std::string>{kFallbackList}));
    EXPECT_TRUE(test_support::contains(
        test_support::game_capture().take(),
        "ERROR velmorlib::game Failed to get server list: Unsuccessful HTTP response: 404 Not Found"));
}

TEST_F(Protocol, AServerListTooLargeForOneMessageGetsTheDefaults) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the 18 MB encoding outlasts the stand-in client's wait";
#endif
    // Name and title each take 9 MB as UTF-16: the list outgrows a frame.
    const std::string text(4'500'000, 'N');
    const std::string body = R"({"servers":[{"id":1,"name":")" + text + R"(","title":")" + text +
                             R"(","address":"10.0.0.1","category":"c","queue":"q","port":7}]})";
    EXPECT_EQ(server_list_replies("serverlist.body", body), (std::vector<std::string>{kFallbackList}));
    EXPECT_TRUE(
        test_support::any_contains(test_support::game_capture().take(),
                                   "ERROR velmorlib::game Failed to get server list: The server list is too large"));
}

TEST_F(Protocol, APayloadIsLimitedOnlyWhereItIsRead) {
    // Only a world's name is read (and echoed); every other request is
    // answered and logged whatever it carries, up to what the window takes
    // in one frame, the room of the longest world name. Beyond that a
    // request is refused unread, with a line that names it and its size, and
    // its sender still gets the result 1.
    struct Case {
        std::uint64_t id;
        // The payload size, where 4096 is the most a frame may carry and 4097 is one byte over.
        std::size_t bytes;
        // The reply id that is expected, or nullopt when the request is answered only with a
        // result.
        std::optional<std::uint64_t> reply;
        // A line that must appear in the capture for this case.
        std::string line;
    };
    std::string short_hex = "Payload (hex): 77";
    // The 'w' payload shows as 77 per byte; the hex line holds the first 256 bytes and then the
    // total in brackets.
    for (int i = 1; i < 256; ++i) short_hex += " 77";
    const auto refused = [](std::uint64_t id, std::size_t bytes) {
        return "ERROR velmorlib::game Refused event ID: " + std::to_string(id) + ": its payload of " +
               std::to_string(bytes) + " bytes is larger than the 4096 it may carry";
    };
    const Case cases[] = {
        {1, 1025, 2, "INFO velmorlib::game Account Name Request - Sending: 12345"},
        {1, 4096, 2, "INFO velmorlib::game Account Name Request - Sending: 12345"},
        {3, 4096, 4, "INFO velmorlib::game Session Ticket Request - Sending session ticket"},
        {5, 1025, 6, "INFO velmorlib::game Sending response message - Event: 6, Payload length: "},
        {7, 4096, 8, "INFO velmorlib::game Entered the world: " + std::string(4096, 'w')},
        {1000, 1025, std::nullopt, "INFO velmorlib::game Game started"},
        {1001, 4096, std::nullopt, "INFO velmorlib::game " + short_hex + " ... (4096 bytes)"},
        {1016, 2048, std::nullopt, "INFO velmorlib::game Game event 1016 received"},
        {1020, 4096, std::nullopt, "INFO velmorlib::game Game ended"},
        {1021, 1025, std::nullopt, "ERROR velmorlib::game Game crash detected"},
        {8, 4096, std::nullopt, "INFO velmorlib::game Unhandled event ID: 8"},
        {1, 4097, std::nullopt, refused(1, 4097)},
        {7, 4097, std::nullopt, refused(7, 4097)},
        {1000, 4097, std::nullopt, refused(1000, 4097)},
        {7, 1 << 20, std::nullopt, refused(7, 1 << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " with " + std::to_string(c.bytes) + " bytes");
        // Each case starts with fresh readiness and client objects, so nothing from the previous
        // window carries over into it.
        ctx.window_ready = std::make_shared<game::WindowReady>();
        ctx.client = std::make_shared<game::ClientProcess>();
        // Each case writes to its own record file, so replies from earlier cases cannot be counted
        // again.
        record = dir / (std::to_string(c.id) + "-" + std::to_string(c.bytes) + ".jsonl");
        start_window(std::to_string(c.id) + "*" + std::to_string(c.bytes));
        run_stand_in(true);
        stop_window();

        auto heard = test_support::read_record(record);
        std::vector<std::uint64_t> reply_ids;
        int results = 0;
        for (const auto& r : heard) {
            if (r.contains("reply")) reply_ids.push_back(r["reply"].get<std::uint64_t>());
            if (r.contains("request")) {
                ++results;
                EXPECT_EQ(r["result"], 1);
            }
        }
        EXPECT_EQ(results, 1);
        EXPECT_EQ(reply_ids, c.reply ? std::vector<std::uint64_t>{*c.reply} : std::vector<std::uint64_t>{});
        // An empty optional never equals the value, so the echo is checked only in the world-entry
        // case, where the whole payload of 'w's must come back.
        if (c.reply == game::ENTER_LOBBY_OR_WORLD_RESPONSE) {
            EXPECT_EQ(test_support::replies(heard, 8), (std::vector<std::string>{hex(std::string(c.bytes, 'w'))}));
        }
        auto log = test_support::game_capture().take();
        EXPECT_TRUE(test_support::any_contains(log, c.line));
        // The limit is kWindowPayloadBytes, 4096, so 4097 and 1 << 20 (1,048,576) are refused
        // unread and no hex line is logged for them.
        const bool over = c.bytes > game::kWindowPayloadBytes;
        EXPECT_EQ(test_support::any_contains(log, "Refused"), over);
        EXPECT_EQ(test_support::any_contains(log, "Payload (hex): "), !over) << "an unread payload is not shown";
    }
}

TEST_F(Protocol, TheEndMessageSentToTheWindowEndsTheLoopThroughAQuit) {
    start_window("");
    // Sending WM_GAME_EXITED straight to the window is handled in wnd_proc and returns 0, and the
    // loop then ends through a quit message.
    auto r = mw::send_message(hwnd, game::WM_GAME_EXITED, 0, 0);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, 0);
    window.join();
    auto log = test_support::game_capture().messages("velmorlib::game");
    EXPECT_TRUE(test_support::contains(log, "Received WM_GAME_EXITED in wnd_proc"));
    // The loop's own WM_GAME_EXITED branch is never reached on this path.
    EXPECT_FALSE(test_support::contains(log, "Received WM_GAME_EXITED message"));
    EXPECT_TRUE(test_support::contains(log, "Exiting message loop"));
}

TEST_F(Protocol, ASecondWindowWhileOneRunsCannotRegister) {
    start_window("");
    game::MessageWindowContext second;
    second.window_ready = std::make_shared<game::WindowReady>();
    // The second window runs to its end on this thread, because registering the class fails while
    // the first window holds it.
    std::thread([&] { game::run_message_window(second); }).join();
    // A zero wait is enough here, because the failure result is already set by the time join
    // returns.
    auto ready = second.window_ready->wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(ready.has_value()) << "the failure is signalled, not left to a timeout";
    ASSERT_FALSE(ready->ok());
    EXPECT_EQ(ready->error(), "window class already registered: LAUNCHER_CLASS") << "and says why";
    EXPECT_TRUE(test_support::contains(test_support::game_capture().take(),
                                       "ERROR velmorlib::game Failed to register window class"));
}

TEST(PayloadHex, TwoDigitsPerByte) {
    std::uint8_t bytes[] = {0x0A, 0xFF, 0x00};
    // Each byte becomes two lowercase hex digits, and zero is shown as 00 rather than 0.
    EXPECT_EQ(game::payload_to_hex(bytes), (std::vector<std::string>{"0a", "ff", "00"}));
    std::uint8_t broken[] = {'F', 0xFF, 'o'};
    // An invalid 0xFF byte is replaced by U+FFFD, which is EF BF BD in UTF-8, while the valid
    // bytes around it are kept.
    EXPECT_EQ(game::utf8_lossy(broken), "F\xEF\xBF\xBDo");
}

}  // namespace

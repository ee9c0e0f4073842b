#pragma once
// The launcher's message window on a thread of the test, the stand-in client
// as a real second process, and the web host the server list comes from.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "service.h"
#include "test_support/game_client.h"
#include "test_support/temp_dir.h"
#include "velmorlib/game/ipc.h"
#include "velmorlib/game/message_window.h"
#include "velmorlib/game/text.h"

namespace gametest {

namespace game = velmorlib::game;
namespace mw = platform::msgwin;

inline std::string hex(std::string_view s) {
    std::string out;
    // Joins the hex pieces that payload_to_hex returns for the bytes of `s`.
    for (const auto& h : game::payload_to_hex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()})) out += h;
    return out;
}

inline std::string unhex(const std::string& h) {
    // Only digits and lowercase letters map correctly, so "1d" gives byte 0x1d.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    out.reserve(h.size() / 2);
    // The bound i + 1 < size drops a trailing odd character.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(nibble(h[i]) << 4 | nibble(h[i + 1]));
    return out;
}

class Protocol : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::game_capture();
        ASSERT_TRUE(service.start().ok());
        ctx.window_ready = std::make_shared<game::WindowReady>();
        ctx.client = std::make_shared<game::ClientProcess>();
        ctx.server_list.url = service.web_url() + "/gameserver/serverlist.json";
        record = dir / "record.jsonl";
        game::set_credentials("12345", "Nordheim|2800,2,2801,0", kTicket, "GER", "/nowhere/ZOLM.exe");
    }

    // The environment is set before any thread runs.
    void start_window(const std::string& requests) {
        ::setenv("ZOLM_RECORD", record.c_str(), 1);
        ::setenv("ZOLM_REQUESTS", requests.c_str(), 1);
        ::unsetenv("ZOLM_EXIT_CODE");
        // Clears earlier lines, so a later take() sees only what this window logged.
        test_support::game_capture().clear();
        // The thread uses `this`, so it must be joined before the fixture goes; TearDown does that
        // through stop_window.
        window = std::thread([this] { game::run_message_window(ctx); });
        auto ready = ctx.window_ready->wait_for(std::chrono::seconds(10));
        // The outer optional is empty when the window was not ready within 10 s.
        ASSERT_TRUE(ready && *ready);
        hwnd = **ready;
    }

    // Starts the stand-in; `as_client` makes it the launched client.
    void run_stand_in(bool as_client) {
        auto pid = platform::process::spawn(STAND_IN_CLIENT, {"-LANGUAGEEXT=GER"});
        ASSERT_TRUE(pid.ok()) << pid.error();
        // Without this, the window does not treat the spawned process as the launched client.
        if (as_client) ctx.client->signal(*pid);
        auto status = platform::process::wait_exit(*pid);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status->code, 0u);
    }

    void stop_window() {
        // Makes a second call, from a test and then TearDown, do nothing.
        if (!window.joinable()) return;
        mw::post_message(hwnd, game::WM_GAME_EXITED, 0, 0);
        window.join();
    }

    void TearDown() override {
        stop_window();
        ::unsetenv("ZOLM_RECORD");
        ::unsetenv("ZOLM_REQUESTS");
        ::unsetenv("ZOLM_START_MS");
    }

    // What the launched client hears as reply 6 when the web host answers
    // with `knob` set to `value`.
    std::vector<std::string> server_list_replies(const std::string& knob, const std::string& value) {
        service.knobs().set(knob, value);
        start_window("5");
        run_stand_in(true);
        stop_window();
        return test_support::replies(test_support::read_record(record), 6);
    }

    static constexpr const char* kFallbackList = "15f00a00001d03000000";
    static constexpr const char* kTicket = "t1ck\xC3\xA9t-9f8e7d";
    velmor::testservice::TestService service;
    game::MessageWindowContext ctx;
    test_support::TempDir dir;
    std::filesystem::path record;
    std::thread window;
    mw::Hwnd hwnd = 0;
};

}  // namespace gametest

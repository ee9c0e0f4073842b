// A client whose window does not handle the launcher's reply (the nested
// send) for longer than the launcher waits: the launcher gives up on that
// reply, answers the client's next requests, and sees the game to its end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>

#include "launch/launch_commands.h"
#include "service.h"
#include "services/game_state.h"
#include "session/auth_info.h"
#include "test_support/game_client.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"
#include "velmorlib/game/message_window.h"

namespace velmor::faults {
namespace {

using nlohmann::ordered_json;

TEST(UnansweredReply, TheLauncherGivesUpOnItAndServesTheRestOfTheGame) {
    test_support::game_capture().clear();
    testservice::TestService service;
    ASSERT_TRUE(service.start().ok());
    auto state = services::make_game_state();
    const test_support::TempDir game;
    const auto folder = test_support::make_game_folder(game);
    const auto record = folder / "record.jsonl";
    ::setenv("ZOLM_RECORD", record.c_str(), 1);
    ::setenv("ZOLM_REQUESTS", "1,3,5", 1);
    // Longer than the launcher waits for a reply to be handled.
    const auto stall = velmorlib::game::kReplyTimeout + std::chrono::seconds(1);
    ::setenv("ZOLM_REPLY_STALL_MS", std::to_string(stall.count()).c_str(), 1);
    launch::LaunchSources sources;
    sources.load_settings = [&]() -> core::Result<settings::GameSettings> {
        return settings::GameSettings{folder, "EUR"};
    };
    sources.options = [&] {
        velmorlib::game::LaunchOptions o;
        o.server_list.url = service.web_url() + "/gameserver/serverlist.json";
        return o;
    };
    {
        auto& auth = session::AUTH_INFO();
        std::unique_lock lk(auth.lock);
        auth.value = session::AuthInfo{"ticket-of-the-test", "player", 77, "Nordheim|2800,1"};
    }
    test_support::RecordingTarget events;
    auto r = launch::handle_launch_game(events, state, sources);
    ASSERT_TRUE(r.ok()) << r.error();
    auto seen = events.wait_for("game_status_changed", false, 1, std::chrono::seconds(90));
    ::unsetenv("ZOLM_REPLY_STALL_MS");
    EXPECT_EQ(seen,
              (std::vector<test_support::RecordingTarget::Event>{{"game_status_changed", true},
                                                                 {"game_status",
                                                                  "Game exited with status: ExitStatus(ExitStatus(0))"},
                                                                 {"game_ended", nullptr},
                                                                 {"game_status_changed", false}}));
    EXPECT_FALSE(launch::get_game_status(state));

    auto heard = test_support::read_record(record);
    // The stalled reply reached the client late; the other two in time.
    EXPECT_EQ(test_support::replies(heard, 2).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 4).size(), 1u);
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    std::vector<ordered_json> results;
    for (const auto& line : heard)
        if (line.contains("request")) results.push_back(line["result"]);
    EXPECT_EQ(results, (std::vector<ordered_json>{1, 1, 1})) << "every request returned";
    EXPECT_TRUE(
        test_support::contains(test_support::game_capture().messages("velmorlib::game"), "SendMessageW result: 0"))
        << "the abandoned reply is logged as failed";
}

}  // namespace
}  // namespace velmor::faults

// The launch commands and the launch task, with the stand-in client started
// from a test game folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "launch/launch_commands.h"
#include "platform/message_window.h"
#include "service.h"
#include "services/game_state.h"
#include "session/auth_info.h"
#include "test_support/game_client.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"
#include "velmorlib/game/state.h"
#include "velmorlib/game/text.h"

namespace game = velmorlib::game;
using nlohmann::ordered_json;

namespace {

// The events the launch sends to all windows, in order.
class Events : public test_support::RecordingTarget {
public:
    // Waits (bounded) until `n` launches have sent their last event.
    std::vector<Event> until_ended(std::size_t n) {
        // Counts the game_status_changed events that carry false, which is the last event of each
        // launch. Once n of them have arrived, or 60 seconds have passed, it hands back everything
        // recorded so far. The list covers every launch of the test, not just the latest.
        return wait_for("game_status_changed", false, n, std::chrono::seconds(60));
    }
};

// Pairs a name with a payload for comparison with recorded events; a bool, a string or nullptr
// converts to ordered_json on the way in.
Events::Event ev(const char* name, const ordered_json& payload) { return {name, payload}; }

class Launch : public ::testing::Test {
protected:
    // The capture is touched first so log lines from the first launch are kept.
    void SetUp() override {
        test_support::game_capture();
        ASSERT_TRUE(service.start().ok());
        state = velmor::services::make_game_state();
        folder = test_support::make_game_folder(game);
        // Telling the test client where to write its record lets each test read back what the
        // client heard, through test_support::read_record.
        record = folder / "record.jsonl";
        ::setenv("ZOLM_RECORD", record.c_str(), 1);
        ::setenv("ZOLM_REQUESTS", "1,3,5", 1);
        ::unsetenv("ZOLM_EXIT_CODE");
        // Tests swap this loader to drive the config and missing-executable failures; by default
        // it points at the test game folder with language GER.
        sources.load_settings = [this]() -> core::Result<velmor::settings::GameSettings> {
            return velmor::settings::GameSettings{folder, "GER"};
        };
        sources.options = [this] {
            game::LaunchOptions o;
            // Points the server list at the test service, so launch options only reach the local
            // service.
            o.server_list.url = service.web_url() + "/gameserver/serverlist.json";
            return o;
        };
        // The global auth info is written under its own lock. The ticket set here is the string
        // the first test searches for in every captured log line.
        auto& auth = velmor::session::AUTH_INFO();
        std::unique_lock lk(auth.lock);
        auth.value = velmor::session::AuthInfo{kTicket, "player", -5, "Nordheim|2800,2"};
    }

    // A launch task sends its last event under the flag's lock and lets go of
    // it only after the global reset: taking the lock waits that out, so
    // `events` outlives the task's last use of it and the next test does not
    // meet a reset of the globals it has just set up.
    void TearDown() override { std::lock_guard lk(state.is_launching->mu); }

    // On success this returns at once with "Game launch initiated". The game's progress arrives
    // later as events in `events`.
    core::Result<std::string> launch() { return velmor::launch::handle_launch_game(events, state, sources); }

    static constexpr const char* kTicket = "s3cr3t-t1cket";
    velmor::testservice::TestService service;
    velmor::services::GameState state;
    velmor::launch::LaunchSources sources;
    test_support::TempDir game;
    std::filesystem::path folder, record;
    Events events;
};

// One launch yields four events: true, a status text, game_ended with a null payload, then false.
// Launch k (counting from 1) therefore fills indexes 4(k-1) to 4k-1 of the cumulative list.
TEST_F(Launch, AGameFromStartToExit) {
    // Clearing first means only this test's lines are checked below.
    test_support::game_capture().clear();
    auto r = launch();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "Game launch initiated");
    auto seen = events.until_ended(1);
    EXPECT_EQ(seen, (std::vector<Events::Event>{ev("game_status_changed", true),
                                                ev("game_status", "Game exited with status: ExitStatus(ExitStatus(0))"),
                                                ev("game_ended", nullptr), ev("game_status_changed", false)}));
    EXPECT_FALSE(velmor::launch::get_game_status(state));

    auto heard = test_support::read_record(record);
    ASSERT_FALSE(heard.empty());
    // The client received only the language flag built from the settings' "GER".
    EXPECT_EQ(heard[0]["args"], nlohmann::json({"-LANGUAGEEXT=GER"}));
    // The expected reply is compared as it stands; the failure text ties it to the user number -5
    // set in SetUp.
    EXPECT_EQ(test_support::replies(heard, 2), (std::vector<std::string>{"2d003500"})) << "user number -5";
    EXPECT_EQ(test_support::replies(heard, 6).size(), 1u);
    ASSERT_EQ(test_support::replies(heard, 4).size(), 1u);

    // take() drains the capture, so the lines read here are not seen again.
    auto all = test_support::game_capture().take();
    std::vector<std::string> game_lines;
    for (const auto& l : all) {
        EXPECT_EQ(l.find(kTicket), std::string::npos) << "the ticket is never logged: " << l;
        // rfind with position 0 is a starts-with test. substr(21) drops the 21-character prefix
        // "INFO velmorlib::game " (5 + 15 + 1 characters).
        if (l.rfind("INFO velmorlib::game ", 0) == 0) game_lines.push_back(l.substr(21));
    }
    // The same path client_path builds: folder, then Binaries/ZOLM.exe.
    std::string client = (folder / "Binaries/ZOLM.exe").string();
    for (const std::string& line :
         {std::string("Starting run_game function"),
          "User Info - Characters_count: Nordheim|2800,2, Lang: GER, Game Path: " + client,
          std::string("Game status set to running"), std::string("Launching game for account: -5"),
          std::string("Game process exited with status: ExitStatus(ExitStatus(0))"),
          std::string("Game status set to not running")})
        EXPECT_TRUE(test_support::contains(game_lines, line)) << line;
    // The PID changes from run to run, so only its prefix is checked.
    EXPECT_TRUE(test_support::any_contains(game_lines, "Game process spawned with PID: "));
    EXPECT_EQ(std::count(game_lines.begin(), game_lines.end(), "Global state reset completed"), 2);
    // Lines from the launch side carry another prefix, so they are looked for in the unfiltered
    // list.
    EXPECT_TRUE(test_support::contains(all, "INFO velmorlaunch run_game reached"));
    EXPECT_TRUE(test_support::contains(all, "INFO velmorlaunch Game launch state reset"));

    // Exit code 1, and a client that cannot be started, then a normal one
    // written without execute bits, as a download writes it.
    ::setenv("ZOLM_EXIT_CODE", "1", 1);
    ASSERT_TRUE(launch().ok());
    // The second launch holds indexes 4 to 7, so index 5 is its status text.
    EXPECT_EQ(events.until_ended(2)[5], ev("game_status", "Game exited with status: ExitStatus(ExitStatus(1))"));
    ::unsetenv("ZOLM_EXIT_CODE");

    auto program = folder / "Binaries/ZOLM.exe";
    std::filesystem::rename(program, folder / "real.exe");
    // A text file in place of the client makes the exec fail with ENOEXEC. The launch still
    // reports success, and the failure arrives as a status event.
    std::ofstream(program) << "not a program\n";
    ASSERT_TRUE(launch().ok());
    auto failed = events.until_ended(3);
    // Offset 8 skips the two earlier launches' four events each.
    EXPECT_EQ(std::vector<Events::Event>(failed.begin() + 8, failed.end()),
              (std::vector<Events::Event>{ev("game_status_changed", true),
                                          ev("game_status", "Error launching game: Exec format error"),
                                          ev("game_ended", nullptr), ev("game_status_changed", false)}));
    // After a failed start, neither the game nor the launch is left marked as running.
    EXPECT_FALSE(game::is_game_running());
    EXPECT_FALSE(velmor::launch::get_game_status(state));

    std::filesystem::rename(folder / "real.exe", program);
    ASSERT_EQ(::chmod(program.c_str(), 0644), 0);
    ASSERT_TRUE(launch().ok());
    // Index 13 is the fourth launch's status text (4 × 3 + 1).
    EXPECT_EQ(events.until_ended(4)[13], ev("game_status", "Game exited with status: ExitStatus(ExitStatus(0))"))
        << "the window opens again after a failed start, and a 0644 client starts";
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    // The mask 07777 keeps the permission and special bits. 0644 with the user execute bit 0100
    // added gives 0744, so group and others gain nothing.
    EXPECT_EQ(st.st_mode & 07777, 0744u) << "only the user's execute bit is added";
}

TEST_F(Launch, RefusalsAndTheFlagAfterEach) {
    // Setting the flag by hand makes the launch refuse; the refusal leaves the flag as it found
    // it.
    state.is_launching->value = true;
    EXPECT_EQ(launch().error(), "Game is already launching");
    EXPECT_TRUE(state.is_launching->value);
    velmor::launch::reset_launch_state(state);
    EXPECT_FALSE(state.is_launching->value);

    // A true status sent on the game status channel makes get_game_status report running. This
    // refusal does not leave is_launching set.
    ASSERT_TRUE(game::GAME_STATUS_SENDER().send(true));
    EXPECT_TRUE(velmor::launch::get_game_status(state)) << "the game runs";
    EXPECT_EQ(launch().error(), "Game is already running");
    EXPECT_FALSE(state.is_launching->value);
    // Sending false makes the later steps see no running game.
    ASSERT_TRUE(game::GAME_STATUS_SENDER().send(false));

    auto settings = sources.load_settings;
    sources.load_settings = []() -> core::Result<velmor::settings::GameSettings> {
        return core::err("Config file not found");
    };
    // A settings failure leaves is_launching set, and get_game_status reports true from it, until
    // reset_launch_state clears it.
    EXPECT_EQ(launch().error(), "Config file not found");
    EXPECT_TRUE(state.is_launching->value);
    EXPECT_TRUE(velmor::launch::get_game_status(state)) << "until reset_launch_state";
    velmor::launch::reset_launch_state(state);
    EXPECT_FALSE(velmor::launch::get_game_status(state));

    sources.load_settings = []() -> core::Result<velmor::settings::GameSettings> {
        return velmor::settings::GameSettings{"/nonexistent/games", "GER"};
    };
    // A missing executable is reported with the full joined path, and the flag is cleared without
    // a reset.
    EXPECT_EQ(launch().error(), "Game executable not found at: /nonexistent/games/Binaries/ZOLM.exe");
    EXPECT_FALSE(state.is_launching->value);

    // An empty folder yields a relative path, and a trailing slash is not doubled.
    EXPECT_EQ(velmor::launch::client_path(""), "Binaries/ZOLM.exe");
    EXPECT_EQ(velmor::launch::client_path("/g"), "/g/Binaries/ZOLM.exe");
    EXPECT_EQ(velmor::launch::client_path("/g/"), "/g/Binaries/ZOLM.exe");
}

TEST_F(Launch, ARefusedWindowFolderIsExplained) {
    // The real runtime folder is restored after each case, because every case points
    // XDG_RUNTIME_DIR at its own temporary one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const std::string own_runtime = runtime;
    struct Case {
        const char* name;
        // Each case shapes the velmor-windows entry; reason is the exact tail of the error text
        // that follows the folder's path.
        std::function<void(const std::filesystem::path&)> make;  // given the runtime folder
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not a folder", [](const auto& r) { std::ofstream(r / "velmor-windows") << "x"; }, " is not a folder"},
        {"wrong mode",
         [](const auto& r) {
             // Mode 0755 gives group and others read and execute access, which is the reason
             // quoted.
             std::filesystem::create_directory(r / "velmor-windows");
             ::chmod((r / "velmor-windows").c_str(), 0755);
         },
         " is open to other users (mode 0755)"},
        {"wrong owner",
         [](const auto& r) {
             std::filesystem::create_directory(r / "velmor-windows");
             ::chmod((r / "velmor-windows").c_str(), 0700);
             // Only root can hand the folder to uid 65534; other users skip this case in the loop
             // below.
             if (::geteuid() == 0) (void)::chown((r / "velmor-windows").c_str(), 65534, 65534);
         },
         " belongs to another user (uid 65534)"},
        {"path too long", [](const auto&) {}, " is too long for a window socket"},
    };
    // This counts only the launches that ran, so a skipped case does not shift the event indexes.
    std::size_t launches = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "wrong owner" && ::geteuid() != 0) continue;  // only root can give it away
        test_support::TempDir runtime_dir;
        auto root = runtime_dir.path();
        // A 90-character component makes the path of a socket in the window folder too long, while
        // the folder itself is left as other cases would build it.
        if (std::string(c.name) == "path too long") root /= std::string(90, 'x');
        std::filesystem::create_directories(root);
        ::chmod(root.c_str(), 0700);
        c.make(root);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        auto r = launch();
        ASSERT_TRUE(r.ok()) << r.error();
        auto seen = events.until_ended(++launches);
        ::setenv("XDG_RUNTIME_DIR", own_runtime.c_str(), 1);
        ASSERT_EQ(seen.size(), 4 * launches);
        // The status text of launch k sits at 4k-3; for example, the third launch gives 12 - 3 =
        // 9.
        const std::string payload = seen[4 * launches - 3].second.get<std::string>();
        const std::string prefix = "Error launching game: The message window could not be opened: Window folder " +
                                   (root / "velmor-windows").string();
        // The launch call itself succeeds; the refusal arrives only as this status event.
        EXPECT_EQ(payload, prefix + c.reason);
    }
    EXPECT_FALSE(game::is_game_running());
}

TEST_F(Launch, RecordsThatAreNoFilesDoNotHoldUpTheEndOfAGame) {
    // Among the window records, which the window reads again when the game
    // ends: a FIFO (an open for reading waits for a writer), a link to an
    // endless device, and a file far larger than any record.
    const std::filesystem::path windows = *platform::msgwin::window_folder();
    const auto fifo = windows / "00000000000000f1.window";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A link to /dev/zero reads endlessly if followed.
    std::filesystem::create_symlink("/dev/zero", windows / "00000000000000f2.window");
    const auto big = windows / "00000000000000f3.window";
    std::ofstream(big) << "BIG_CLASS\n";
    // 64 << 20 is 67,108,864 bytes. resize_file extends the file after the written first line.
    std::filesystem::resize_file(big, 64 << 20);

    using Clock = std::chrono::steady_clock;
    std::mutex mu;
    std::optional<Clock::time_point> exited, reported;
    // The hook stamps the times at which the client's exit is logged and at which it is reported,
    // to measure the delay between them.
    test_support::game_capture().on_message([&](std::string_view line) {
        std::lock_guard lk(mu);
        if (line.starts_with("Game process exited with status: ")) exited = Clock::now();
        if (line.starts_with("Game exited with status: ")) reported = Clock::now();
    });
    ASSERT_TRUE(launch().ok());
    auto seen = events.until_ended(1);
    // Removing the hook stops calls into these locals from any later log line.
    test_support::game_capture().on_message({});
    // Lets a reader that waits on the FIFO go, should one still wait there.
    if (int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) ::close(w);
    // The records are removed so later tests do not meet them in the shared window folder.
    for (const char* name : {"00000000000000f1.window", "00000000000000f2.window", "00000000000000f3.window"})
        std::filesystem::remove(windows / name);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], ev("game_status", "Game exited with status: ExitStatus(ExitStatus(0))"));
    // One reply to the client's second request shows it still reached the window despite the odd
    // records.
    EXPECT_EQ(test_support::replies(test_support::read_record(record), 2).size(), 1u) << "the client found the window";
    std::lock_guard lk(mu);
    ASSERT_TRUE(exited && reported);
    EXPECT_LT(*reported - *exited, std::chrono::seconds(1)) << "from the client's exit to the page's news of it";
}

TEST_F(Launch, OfTwoLaunchesAtOnceExactlyOneIsAccepted) {
    ::setenv("ZOLM_REQUESTS", "", 1);
    // The client stays a while, so the second launch cannot come after the
    // first game has already ended.
    ::setenv("ZOLM_LINGER_MS", "1500", 1);
    // Both slots start as an error, so a slot no thread fills counts neither as accepted nor as
    // refused.
    std::vector<core::Result<std::string>> results(2, core::err(""));
    std::thread a([&] { results[0] = launch(); });
    std::thread b([&] { results[1] = launch(); });
    a.join();
    b.join();
    int accepted = 0, refused = 0;
    for (const auto& r : results) {
        if (r.ok() && *r == "Game launch initiated") ++accepted;
        if (!r.ok() && r.error() == "Game is already launching") ++refused;
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, 1);
    // Waiting for the accepted game to end comes before the status check and TearDown.
    events.until_ended(1);
    ::unsetenv("ZOLM_LINGER_MS");
    EXPECT_FALSE(velmor::launch::get_game_status(state));
}

}  // namespace

/*
 * Drives the set_auth_info and handle_logout commands through a Dispatcher backed by a four-thread
 * pool, waiting on each answer through a promise. The shared AUTH_INFO record is read under its
 * shared lock. Before building services, the fixture points XDG_DATA_HOME at a temporary folder so
 * the user's sealing key lives there. set_auth_info must open a key sealed for the current user
 * and keep every other key text verbatim, logging four lines without the key. Logout must wait
 * while the launch flag's mutex is held and then empty the record.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "commands/command_table.h"
#include "session/auth_info.h"
#include "session/session_commands.h"
#include "test_support/log_recorder.h"
#include "test_support/null_app.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::TempDir;

using velmor::commands::Answer;
using velmor::commands::json;
using velmor::session::AUTH_INFO;
using velmor::session::AuthInfo;

// Copies the record under the shared lock so that a read never overlaps a write, and the checks
// run without holding the lock.
AuthInfo record() {
    std::shared_lock lk(AUTH_INFO().lock);
    return AUTH_INFO().value;
}

// The registered session commands, with the user's key under a private
// data folder.
class SessionCommands : public ::testing::Test {
protected:
    // The environment is set before services is emplaced, so the key scope it reads points into
    // data_home.
    SessionCommands() {
        ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        services.emplace();  // its key scope reads the data folder set just now
        velmor::session::register_session_commands(table, *services);
    }
    // Unsets the variable rather than restoring an earlier value.
    ~SessionCommands() override { ::unsetenv("XDG_DATA_HOME"); }

    // Blocks until the handler answers on a pool thread. Capturing the promise by reference holds
    // because f.get() waits for set_value.
    Answer call(const std::string& name, json args) {
        std::promise<Answer> p;
        auto f = p.get_future();
        dispatcher.dispatch({name, std::move(args), window, [&p](Answer a) { p.set_value(std::move(a)); }}, app);
        return f.get();
    }
    // userNo is sent as a JSON number, the other three fields as strings.
    json set_args(const std::string& key, const std::string& name, std::int32_t no, const std::string& count) {
        return {{"authKey", key}, {"userName", name}, {"userNo", no}, {"characterCount", count}};
    }

    TempDir data_home;
    velmor::commands::CommandTable table;
    std::shared_ptr<velmor::commands::EventTarget> window = std::make_shared<test_support::NullTarget>();
    test_support::NullApp app;
    std::optional<velmor::services::Services> services;
    core::TaskPool pool{4};
    // Declared after table and pool, so it is built after them and destroyed first.
    velmor::commands::Dispatcher dispatcher{table, pool};
};

TEST_F(SessionCommands, SetAuthInfoOpensTheSealedKeyOrKeepsTheText) {
    auto* rec = test_support::log_recorder();
    ASSERT_NE(rec, nullptr);
    platform::DataProtector sealer(platform::current_user_scope());
    const std::string sealed = *sealer.protect("otp-7f3a");
    std::string tampered = sealed;
    // Swapping one Base64 letter for another keeps the text Base64 but changes the sealed bytes.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    TempDir elsewhere;
    // A fresh key under another folder: the same uid, but a different key file.
    platform::DataProtector other_user(platform::ProtectionScope{elsewhere.path(), "m", ::getuid()});
    const std::string foreign = *other_user.protect("otp-7f3a");
    // Seals bytes that are not valid UTF-8, so the blob opens but its content cannot be taken as
    // text.
    const std::string not_utf8 = *sealer.protect("\xC3\x28");

    struct Case {
        std::string name, auth_key, expected_key;
    };
    // Only the first case changes the key; every other input, including tampered and foreign
    // blobs, is stored exactly as given.
    const std::vector<Case> cases = {
        {"sealed", sealed, "otp-7f3a"},
        {"empty", "", ""},
        {"not Base64", "plain-old-key!", "plain-old-key!"},
        {"Base64 garbage", "QUJDRA==", "QUJDRA=="},
        {"tampered", tampered, tampered},
        {"another user's", foreign, foreign},
        {"not UTF-8 once opened", not_utf8, not_utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drains earlier log lines so that only this call's lines are compared.
        rec->take();
        Answer a = call("set_auth_info", set_args(c.auth_key, "Ab Cd", -1, "Nordheim|2800,2"));
        ASSERT_TRUE(a.ok()) << a.error();
        EXPECT_EQ(*a, json(nullptr));
        AuthInfo r = record();
        EXPECT_EQ(r.auth_key, c.expected_key);
        EXPECT_EQ(r.user_name, "Ab Cd");
        EXPECT_EQ(r.user_no, -1);
        EXPECT_EQ(r.character_count, "Nordheim|2800,2");
        auto lines = rec->take();
        // None of the expected lines carries the auth key.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"INFO velmorlaunch Auth info set from frontend:",
                                            "INFO velmorlaunch User Name: Ab Cd", "INFO velmorlaunch User No: -1",
                                            "INFO velmorlaunch Character Count: Nordheim|2800,2"}));
    }

    // The last call wins, also with empty texts; a rejected call changes nothing.
    ASSERT_TRUE(call("set_auth_info", set_args(sealed, "x", 7, "c")).ok());
    // Empty values replace the previous ones instead of being skipped.
    ASSERT_TRUE(call("set_auth_info", set_args("", "", 0, "")).ok());
    EXPECT_EQ(record().user_name, "");
    EXPECT_EQ(record().auth_key, "");
    ASSERT_TRUE(call("set_auth_info", set_args(sealed, "kept", 5, "c")).ok());
    // A null userNo is refused, and the record keeps the values of the call before, including the
    // opened key.
    Answer rejected = call("set_auth_info",
                           {{"authKey", ""}, {"userName", "new"}, {"userNo", nullptr}, {"characterCount", ""}});
    EXPECT_FALSE(rejected.ok());
    EXPECT_EQ(record().user_name, "kept");
    EXPECT_EQ(record().auth_key, "otp-7f3a");
}

TEST_F(SessionCommands, LogoutWaitsForTheLaunchFlagThenEmptiesTheRecord) {
    // Logout with nothing set still succeeds and leaves the flag false.
    Answer first = call("handle_logout", json::object());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, json(nullptr));
    EXPECT_EQ(record().user_no, 0);
    EXPECT_FALSE(services->game.is_launching->value);

    ASSERT_TRUE(call("set_auth_info", set_args("k", "player", 12345, "c")).ok());
    // Holding the flag's mutex in the test thread makes the logout on the pool thread block.
    std::unique_lock launching(services->game.is_launching->mu);
    services->game.is_launching->value = true;
    std::promise<Answer> answered;
    auto done = answered.get_future();
    dispatcher.dispatch({"handle_logout", json::object(), window, [&](Answer a) { answered.set_value(std::move(a)); }},
                        app);
    // While the launch holds the flag, sign-out waits and the record stands.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(record().user_name, "player");
    // Releasing the mutex lets the waiting logout go on and clear the record.
    launching.unlock();

    ASSERT_TRUE(done.get().ok());
    std::lock_guard after(services->game.is_launching->mu);
    EXPECT_FALSE(services->game.is_launching->value);
    AuthInfo r = record();
    EXPECT_EQ(r.auth_key, "");
    EXPECT_EQ(r.user_name, "");
    EXPECT_EQ(r.user_no, 0);
    EXPECT_EQ(r.character_count, "");
}

}  // namespace

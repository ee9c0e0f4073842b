// The command table the launcher runs: complete, and bound to the services
// it was built with rather than to state of its own.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/composition.h"
#include "core/task_pool.h"
#include "services/services.h"
#include "test_support/null_app.h"
#include "test_support/recording_target.h"

namespace {

using velmor::commands::Answer;
using velmor::commands::json;

// Turns an answer into one comparable string: the JSON text of a resolved value, such as "null" or
// "true", or "rejected: " followed by the error.
std::string shown(const Answer& a) { return a.ok() ? a.value().dump() : "rejected: " + a.error(); }

struct Launcher {
    // The table is built over this object's own `services`, which is declared first and so already
    // exists here; the tests then reach into the same services the commands use.
    Launcher() : table(velmor::app::build_command_table(services)) {}
    std::string call(const std::string& name, json args = json::object()) {
        std::promise<Answer> p;
        auto f = p.get_future();
        // The resolver may run on this thread or on a pool thread; `f.get()` blocks until it does,
        // which also keeps the promise on this stack alive for it.
        dispatcher.dispatch({name, std::move(args), window, [&p](Answer a) { p.set_value(std::move(a)); }}, app);
        return shown(f.get());
    }
    // Writes and reads of the flag hold its own mutex.
    void set_launching(bool value) {
        std::lock_guard lk(services.game.is_launching->mu);
        services.game.is_launching->value = value;
    }
    bool launching() {
        std::lock_guard lk(services.game.is_launching->mu);
        return services.game.is_launching->value;
    }

    velmor::services::Services services;
    core::Result<velmor::commands::CommandTable> table;
    test_support::NullApp app;
    // Commands that report progress do so through their calling window.
    std::shared_ptr<velmor::commands::EventTarget> window = std::make_shared<test_support::NullTarget>();
    core::TaskPool pool{4};
    // Declared after `table` and `pool`, since it is built from both.
    velmor::commands::Dispatcher dispatcher{*table, pool};
};

TEST(Composition, HoldsEveryCommandOfThePage) {
    velmor::services::Services services;
    auto table = velmor::app::build_command_table(services);
    ASSERT_TRUE(table.ok()) << table.error();
    // The count and the name list together catch an extra command as well as a missing one.
    EXPECT_EQ(table->size(), 18u);
    for (const char* name :
         {"save_game_path_to_config", "get_game_path_from_config", "save_language_to_config",
          "get_language_from_config", "select_game_folder", "clear_cache", "get_files_to_update",
          "check_update_required", "check_server_connection", "update_file", "download_all_files", "generate_hash_file",
          "handle_launch_game", "get_game_status", "reset_launch_state", "login", "set_auth_info", "handle_logout"})
        EXPECT_NE(table->find(name), nullptr) << name;
}

TEST(Composition, CommandsShareTheServicesTheyWereBuiltWith) {
    Launcher l;
    ASSERT_TRUE(l.table.ok()) << l.table.error();

    // The flag is set behind the commands' back, so each answer shows they read the very services
    // object the table was built with.
    l.set_launching(true);
    EXPECT_EQ(l.call("get_game_status"), "true");
    EXPECT_EQ(l.call("reset_launch_state"), "null");
    EXPECT_FALSE(l.launching());
    EXPECT_EQ(l.call("get_game_status"), "false");
    l.set_launching(true);
    EXPECT_EQ(l.call("handle_logout"), "null");
    EXPECT_FALSE(l.launching());

    // The rejection must leave the flag set: a refused second download does not clear the state of
    // the one already running.
    l.services.download_running = true;
    EXPECT_EQ(l.call("download_all_files", {{"filesToUpdate", json::array()}}),
              "rejected: A download is already in progress");
    EXPECT_TRUE(l.services.download_running);
}

}  // namespace

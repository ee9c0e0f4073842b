/*
 * Drives the settings commands through a real CommandTable, TaskPool and Dispatcher, the way the
 * page calls them. Fixture::call turns each dispatch into a future that the command's reply
 * callback fulfils. PickingApp stands in for the shell: it records each folder-chooser request and
 * holds on to its callback, so the test decides when the chooser answers and with what. The
 * file-command test runs in a forked child whose working folder is a temporary one, so the
 * relative config path resolves there while the test process stays where it is.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <mutex>
#include <vector>

#include "commands/command_table.h"
#include "core/task_pool.h"
#include "settings/settings_commands.h"
#include "test_support/child_process.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;
using velmor::commands::Answer;
using velmor::commands::Invocation;
using velmor::commands::json;

// Answers the folder chooser later, when the test says so, as the shell does
// from its dialog's callback on the main loop.
class PickingApp : public velmor::commands::AppHandle {
public:
    void emit(const std::string&, const json&) override {}
    void run_on_main(std::function<void()> fn) override { fn(); }
    void pick_folder(const std::string& title, const std::string& start,
                     std::function<void(std::optional<std::string>)> done) override {
        std::lock_guard lk(mu);
        titles.push_back(title + "|" + start);
        pending.push_back(std::move(done));
        asked.set_value();
    }
    std::mutex mu;
    std::vector<std::string> titles;
    std::vector<std::function<void(std::optional<std::string>)>> pending;
    std::promise<void> asked;
};

struct Fixture {
    // Commands are registered before any dispatch. Members are built in declaration order, so
    // table and pool already exist when dispatcher is given them.
    Fixture() : pool(4), dispatcher(table, pool) { velmor::settings::register_settings_commands(table); }
    std::future<Answer> call(const std::string& name, json args) {
        // The promise is shared because the reply callback is stored in the Invocation and can run
        // on a pool thread after call has returned.
        auto p = std::make_shared<std::promise<Answer>>();
        auto f = p->get_future();
        dispatcher.dispatch(Invocation{name, std::move(args), window, [p](Answer a) { p->set_value(std::move(a)); }},
                            app);
        return f;
    }
    velmor::commands::CommandTable table;
    std::shared_ptr<velmor::commands::EventTarget> window = std::make_shared<NullTarget>();
    PickingApp app;
    core::TaskPool pool;
    velmor::commands::Dispatcher dispatcher;
};

// A success shows as its JSON dump, so a string keeps its quotes and a save answers "null". A
// failure shows as "rejected: " followed by the error.
std::string shown(const Answer& a) { return a.ok() ? a.value().dump() : "rejected: " + a.error(); }

TEST(SelectGameFolder, AnswersWhatTheChooserReturns) {
    struct Case {
        std::optional<std::string> chosen;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"/home/player/Games/Velmor", "\"/home/player/Games/Velmor\""},
        {"/home/player/Spiele/\xC3\x9C", "\"/home/player/Spiele/\xC3\x9C\""},
        {std::nullopt, "rejected: Folder selection cancelled or failed"},
        {std::string("/home/player/\xFF\xFE"), "rejected: Folder selection cancelled or failed"},
    };
    for (const auto& c : cases) {
        Fixture fx;
        auto asked = fx.app.asked.get_future();
        auto answer = fx.call("select_game_folder", json::object());
        asked.wait();
        // Nothing answers the call before the chooser does.
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        {
            // The chooser is opened once, with a fixed title and "/" as its start. The held
            // callback is then given the case's choice, and a path that is not valid UTF-8 is
            // rejected like a cancel.
            std::lock_guard lk(fx.app.mu);
            EXPECT_EQ(fx.app.titles, std::vector<std::string>{"Select Velmor Game Folder|/"});
            fx.app.pending.front()(c.chosen);
        }
        EXPECT_EQ(shown(answer.get()), c.expect);
    }
}

// The four file commands as the page calls them, in a working folder of their own.
TEST(SettingsCommands, ThroughTheCommandTable) {
    TempDir work;
    // The chdir happens only in the child, and each command's result is appended to one string so
    // that the whole sequence is compared at once.
    auto r = run_in_child([&] {
        if (::chdir(work.path().c_str()) != 0) return std::string("chdir failed");
        Fixture fx;
        std::string out;
        auto step = [&](const std::string& name, const json& args) {
            out += name + " " + shown(fx.call(name, args).get()) + "\n";
        };
        step("get_language_from_config", json::object());
        step("save_game_path_to_config", {{"path", "/games"}});
        step("get_game_path_from_config", json::object());
        step("save_game_path_to_config", {{"path", "/games/velmor"}, {"x", 1}});
        step("save_language_to_config", {{"language", "FRA"}});
        step("get_game_path_from_config", json::object());
        step("get_language_from_config", json::object());
        step("save_language_to_config", json::object());
        return out;
    });
    // Reads and saves fail while no file exists. The first get_game_path_from_config creates the
    // default file and answers the empty path. An extra argument "x" is ignored, while a missing
    // "language" is rejected with the table's argument error.
    EXPECT_EQ(r.output,
              "get_language_from_config rejected: Config file not found\n"
              "save_game_path_to_config rejected: Config file not found\n"
              "get_game_path_from_config \"\"\n"
              "save_game_path_to_config null\n"
              "save_language_to_config null\n"
              "get_game_path_from_config \"/games/velmor\"\n"
              "get_language_from_config \"FRA\"\n"
              "save_language_to_config rejected: invalid args `language` for command `save_language_to_config`: "
              "command save_language_to_config missing required key language\n");
    // Each save moves its key to the end of the section: path was saved first and lang after it,
    // so lang ends the file.
    EXPECT_EQ(read_file(work / "src/velmor_config.ini"), "[game]\r\npath=/games/velmor\r\nlang=FRA\r\n");
}

}  // namespace

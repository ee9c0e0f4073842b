/*
 * Runs a started game on a detached thread and reports its course to the page through events. The
 * events are status true, the exit text, game_ended, then status false. The shared launching flag
 * is cleared only after the game has ended, so no second launch can begin meanwhile.
 */
#include "launch/launch_task.h"

#include <system_error>
#include <thread>

#include "core/log.h"
#include "velmorlib/game/state.h"

namespace velmor::launch {

using core::log::kLauncherTarget;

std::string game_status_text(const core::Result<velmorlib::game::ExitStatus>& result) {
    if (result) return "Game exited with status: " + velmorlib::game::status_form(*result);
    return "Error launching game: " + result.error();
}

void game_launch_task(commands::EventTarget& app, const LaunchInputs& inputs,
                      const std::shared_ptr<services::LaunchFlag>& is_launching,
                      const velmorlib::game::LaunchOptions& options) {
    // Sent before the blocking call, so the page shows the game as running for its whole run.
    app.emit("game_status_changed", true);
    core::log::info(kLauncherTarget, "run_game reached");

    // This thread waits here until run_game returns an exit status or an error.
    auto result = velmorlib::game::run_game(inputs.account_name, inputs.characters_count, inputs.ticket,
                                            inputs.language, inputs.client_path, options);

    std::string payload = game_status_text(result);
    app.emit("game_status", payload);
    if (result) core::log::info(kLauncherTarget, payload);
    else core::log::error(kLauncherTarget, payload);

    core::log::info(kLauncherTarget, "Emitting game_ended event");
    app.emit("game_ended", nullptr);

    // The launching flag is cleared under the same lock the launch command holds.
    std::lock_guard lk(is_launching->mu);
    is_launching->value = false;
    app.emit("game_status_changed", false);
    velmorlib::game::reset_global_state();
    core::log::info(kLauncherTarget, "Game launch state reset");
}

core::Status start_launch_task(commands::EventTarget& app, LaunchInputs inputs,
                               std::shared_ptr<services::LaunchFlag> is_launching,
                               velmorlib::game::LaunchOptions options) {
    try {
        // The detached thread keeps a reference to app, which must outlive the game.
        std::thread([&app, inputs = std::move(inputs), flag = std::move(is_launching),
                     options = std::move(options)]() mutable {
            game_launch_task(app, inputs, flag, options);
        }).detach();
    } catch (const std::system_error& e) {
        return core::err(std::string("Failed to start the launch task: ") + e.what());
    }
    return {};
}

}  // namespace velmor::launch

#pragma once
// The three commands through which the page starts the game and follows it.
#include <functional>
#include <string>

#include "app/game_state.h"
#include "app/services.h"
#include "commands/command_table.h"
#include "core/result.h"
#include "settings/settings_file.h"
#include "velmorlib/game/launch.h"

namespace velmor::launch {

// Where a launch takes its settings and its service endpoints from.
struct LaunchSources {
    std::function<core::Result<settings::GameSettings>()> load_settings;
    std::function<velmorlib::game::LaunchOptions()> options;
};
// The settings file and the compiled-in endpoints.
LaunchSources default_launch_sources();

// The game folder joined with Binaries/ZOLM.exe; an empty folder gives the
// relative path, looked up from the current folder.
std::string client_path(const std::string& game_folder);

// "Game launch initiated", or the refusal text.
core::Result<std::string> handle_launch_game(commands::EventTarget& app, app::GameState& state,
                                             const LaunchSources& sources);
bool get_game_status(app::GameState& state);
void reset_launch_state(app::GameState& state);

void register_launch_commands(commands::CommandTable& table, app::Services& services);

}  // namespace velmor::launch

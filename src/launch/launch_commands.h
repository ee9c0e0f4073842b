#pragma once
// The three commands through which the page starts the game and follows it.
#include <functional>
#include <string>

#include "commands/command_table.h"
#include "core/result.h"
#include "services/game_state.h"
#include "services/services.h"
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
core::Result<std::string> handle_launch_game(commands::EventTarget& app, services::GameState& state,
                                             const LaunchSources& sources);
bool get_game_status(services::GameState& state);
void reset_launch_state(services::GameState& state);

void register_launch_commands(commands::CommandTable& table, services::Services& services);

}  // namespace velmor::launch

#pragma once
// One accepted launch from start to end, on a thread of its own: tells the
// page the game is starting, runs the game module's launch, reports how the
// game ended and clears the launching flag.
#include <memory>
#include <string>

#include "commands/invocation.h"
#include "core/result.h"
#include "services/game_state.h"
#include "velmorlib/game/launch.h"

namespace velmor::launch {

struct LaunchInputs {
    std::string account_name;
    std::string characters_count;
    std::string ticket;
    std::string language;
    std::string client_path;
};

// "Game exited with status: ..." or "Error launching game: ..."
std::string game_status_text(const core::Result<velmorlib::game::ExitStatus>& result);

// Runs the whole task on the calling thread.
void game_launch_task(commands::EventTarget& app, const LaunchInputs& inputs,
                      const std::shared_ptr<services::LaunchFlag>& is_launching,
                      const velmorlib::game::LaunchOptions& options);

// Starts the task on its own thread (the wait for the client lasts a whole
// game session, so it never takes a pool worker). Fails only when no thread
// can be started.
core::Status start_launch_task(commands::EventTarget& app, LaunchInputs inputs,
                               std::shared_ptr<services::LaunchFlag> is_launching,
                               velmorlib::game::LaunchOptions options);

}  // namespace velmor::launch

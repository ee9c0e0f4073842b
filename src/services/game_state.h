#pragma once
// The launcher's shared state, built once at start-up and lent to commands.
// Lock order: is_launching before status_receiver.
#include <memory>
#include <mutex>

#include "core/watch.h"

namespace velmor::services {

struct LaunchFlag {
    std::mutex mu;
    bool value = false;
};

struct StatusReceiver {
    std::mutex mu;
    std::unique_ptr<core::WatchReceiver<bool>> receiver;
};

struct GameState {
    std::shared_ptr<StatusReceiver> status_receiver;
    std::shared_ptr<LaunchFlag> is_launching;
};

// Takes a new receiver of the game's running status and wraps it.
GameState make_game_state();

}  // namespace velmor::services

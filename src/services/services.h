#pragma once
// The state the commands share, owned by the application for the life of the
// process and lent to the features when their commands are registered.
#include <atomic>

#include "platform/data_protection.h"
#include "services/game_state.h"

namespace velmor::services {

struct Services {
    // Reads the user's protection scope now (the data folder comes from the
    // environment at this point); the key itself is loaded on first use.
    Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Opens the sealed session key the page hands back after sign-in.
    platform::DataProtector protector;
    // Set while a download_all_files run is in progress: a second is refused.
    std::atomic<bool> download_running{false};
    GameState game;
};

}  // namespace velmor::services

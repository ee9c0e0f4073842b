#pragma once
// The user's base folders as the XDG rule names them. A value that is not an
// absolute path is invalid and ignored, so every part of the launcher that
// keeps the player's data (page storage, the sealing key, the message
// windows) finds the same folder whatever folder it was started from.
#include <filesystem>
#include <optional>

#include "core/result.h"

namespace platform {

// $XDG_DATA_HOME, else ~/.local/share.
core::Result<std::filesystem::path> user_data_home();
// $XDG_CACHE_HOME, else ~/.cache.
core::Result<std::filesystem::path> user_cache_home();
// $XDG_CONFIG_HOME, else ~/.config.
core::Result<std::filesystem::path> user_config_home();
// $XDG_STATE_HOME, else ~/.local/state.
core::Result<std::filesystem::path> user_state_home();
// $XDG_RUNTIME_DIR, when it is set to an absolute path.
std::optional<std::filesystem::path> user_runtime_dir();

}  // namespace platform

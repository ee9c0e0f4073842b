#pragma once
// The game folder as the settings file names it, read afresh for every run
// (and by the download for every file), as the player may change it between.
#include <filesystem>

#include "core/result.h"

namespace velmor::gamefiles {

core::Result<std::filesystem::path> configured_game_folder();

}  // namespace velmor::gamefiles

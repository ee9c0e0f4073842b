/*
 * Reads the settings file on each call and returns the game folder it names, passing a load error
 * through.
 */
#include "gamefiles/game_folder_setting.h"

#include "settings/settings_file.h"

namespace velmor::gamefiles {

core::Result<std::filesystem::path> configured_game_folder() {
    auto s = settings::load_config();
    if (!s) return core::err(s.error());
    return s->game_folder;
}

}  // namespace velmor::gamefiles

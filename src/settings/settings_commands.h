#pragma once
// The four settings-file commands and the folder picker. The bodies take the
// search folders, so tests point them at a folder tree of their own.
#include <string>

#include "commands/command_table.h"
#include "core/result.h"
#include "settings/settings_file.h"

namespace velmor::settings {

core::Status save_game_path_to_config(const SearchFolders& folders, const std::string& path);
core::Result<std::string> get_game_path_from_config(const SearchFolders& folders);
core::Status save_language_to_config(const SearchFolders& folders, const std::string& language);
core::Result<std::string> get_language_from_config(const SearchFolders& folders);

void register_settings_commands(commands::CommandTable& table);

}  // namespace velmor::settings

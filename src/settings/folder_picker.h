#pragma once
// select_game_folder: the native folder chooser, answered from its callback
// so neither the main loop nor a worker waits on the user.
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "core/result.h"

namespace velmor::settings {

inline constexpr const char* kFolderDialogTitle = "Select Velmor Game Folder";

// The answer for what the chooser returned: the folder's path as text, or
// "Folder selection cancelled or failed" (also for a path that is not UTF-8).
commands::Answer folder_answer(const std::optional<std::string>& chosen);

commands::Command folder_picker_command();

}  // namespace velmor::settings

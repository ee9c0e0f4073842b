#pragma once
#include "commands/command_table.h"

namespace velmor::settings {
// The four settings-file commands and the folder picker.
void register_settings_commands(commands::CommandTable& table);
}  // namespace velmor::settings

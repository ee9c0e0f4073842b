#pragma once
#include "commands/command_table.h"

namespace velmor::commands {

// Fills the table with every command the page may call.
void register_commands(CommandTable& table);

}  // namespace velmor::commands

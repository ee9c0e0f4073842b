#pragma once
#include "commands/command_table.h"

namespace velmor::hashlist {

// Adds `generate_hash_file` (async, no arguments).
void register_hash_list_commands(commands::CommandTable& table);

}  // namespace velmor::hashlist

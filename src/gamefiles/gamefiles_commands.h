#pragma once
#include "commands/command_table.h"

namespace velmor::gamefiles {

// clear_cache, get_files_to_update, check_update_required,
// check_server_connection.
void register_gamefiles_commands(commands::CommandTable& table);

}  // namespace velmor::gamefiles

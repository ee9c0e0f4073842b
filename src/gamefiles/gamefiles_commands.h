#pragma once
#include "app/services.h"
#include "commands/command_table.h"

namespace velmor::gamefiles {

// clear_cache, get_files_to_update, check_update_required,
// check_server_connection, update_file, download_all_files.
void register_gamefiles_commands(commands::CommandTable& table, app::Services& services);

}  // namespace velmor::gamefiles

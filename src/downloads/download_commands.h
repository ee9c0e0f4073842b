#pragma once
#include "commands/command_table.h"
#include "services/services.h"

namespace velmor::downloads {

// update_file, download_all_files (one run at a time, through the services'
// download-running flag).
void register_download_commands(commands::CommandTable& table, services::Services& services);

}  // namespace velmor::downloads

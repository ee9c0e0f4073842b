#pragma once
#include "app/services.h"
#include "commands/command_table.h"

namespace velmor::session {
// login, set_auth_info and handle_logout.
void register_session_commands(commands::CommandTable& table, app::Services& services);
}  // namespace velmor::session

#pragma once
#include "commands/command_table.h"
#include "services/services.h"

namespace velmor::session {
// login, set_auth_info and handle_logout.
void register_session_commands(commands::CommandTable& table, services::Services& services);
}  // namespace velmor::session

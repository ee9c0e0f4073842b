#pragma once
// Where the features meet: every command the page may call, bound to the
// application's services.
#include "commands/command_table.h"
#include "core/result.h"
#include "services/services.h"

namespace velmor::app {

// Fails with the table's first refusal: a table that lost a command must not run.
core::Result<commands::CommandTable> build_command_table(services::Services& services);

}  // namespace velmor::app

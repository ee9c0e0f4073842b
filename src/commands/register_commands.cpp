#include "commands/register_commands.h"

#include "settings/settings_commands.h"

namespace velmor::commands {

void register_commands(CommandTable& table) {
    settings::register_settings_commands(table);
}

}  // namespace velmor::commands

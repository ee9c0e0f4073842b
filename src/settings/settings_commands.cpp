#include "settings/settings_commands.h"

namespace velmor::settings {
void register_settings_commands(commands::CommandTable&) {}
}  // namespace velmor::settings

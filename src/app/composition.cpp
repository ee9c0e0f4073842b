#include "app/composition.h"

#include "gamefiles/gamefiles_commands.h"
#include "gamefiles/hash_list_commands.h"
#include "launch/launch_commands.h"
#include "session/session_commands.h"
#include "settings/settings_commands.h"

namespace velmor::app {

core::Result<commands::CommandTable> build_command_table(Services& services) {
    commands::CommandTable table;
    settings::register_settings_commands(table);
    gamefiles::register_gamefiles_commands(table, services);
    gamefiles::register_hash_list_commands(table);
    launch::register_launch_commands(table, services);
    session::register_session_commands(table, services);
    if (auto st = table.status(); !st) return core::err(st.error());
    return table;
}

}  // namespace velmor::app

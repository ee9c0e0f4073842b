#include "app/composition.h"

#include "downloads/download_commands.h"
#include "gamefiles/gamefiles_commands.h"
#include "hashlist/hash_list_commands.h"
#include "launch/launch_commands.h"
#include "session/session_commands.h"
#include "settings/settings_commands.h"

namespace velmor::app {

// Builds the command table by letting each feature register its commands, and passes the services
// to the features that use them.
core::Result<commands::CommandTable> build_command_table(services::Services& services) {
    commands::CommandTable table;
    settings::register_settings_commands(table);
    gamefiles::register_gamefiles_commands(table);
    downloads::register_download_commands(table, services);
    hashlist::register_hash_list_commands(table);
    launch::register_launch_commands(table, services);
    session::register_session_commands(table, services);
    // Registration errors are checked once, after every feature has registered, and the table's
    // first refusal is returned instead of a partial table.
    if (auto st = table.status(); !st) return core::err(st.error());
    return table;
}

}  // namespace velmor::app

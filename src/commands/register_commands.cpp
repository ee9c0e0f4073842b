/*
 * Fills the command table group by group: settings, game files, hash lists, launch, then session.
 * A name registered by two groups is refused by the table and reported through its status().
 */
#include "commands/register_commands.h"

#include "gamefiles/gamefiles_commands.h"
#include "gamefiles/hash_list_commands.h"
#include "launch/launch_commands.h"
#include "session/session_commands.h"
#include "settings/settings_commands.h"

namespace velmor::commands {

void register_commands(CommandTable& table) {
    settings::register_settings_commands(table);
    gamefiles::register_gamefiles_commands(table);
    gamefiles::register_hash_list_commands(table);
    launch::register_launch_commands(table);
    session::register_session_commands(table);
}

}  // namespace velmor::commands

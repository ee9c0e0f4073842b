/*
 * Members are built in declaration order, so the protection scope is read before the game state is
 * made.
 */
#include "services/services.h"

namespace velmor::services {

Services::Services() : protector(platform::current_user_scope()), game(make_game_state()) {}

}  // namespace velmor::services

/*
 * Constructs the services from the current user scope's protector and make_game_state().
 */
#include "app/services.h"

namespace velmor::app {

Services::Services() : protector(platform::current_user_scope()), game(make_game_state()) {}

}  // namespace velmor::app

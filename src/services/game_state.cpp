/*
 * Builds the shared game state once: a freshly subscribed status receiver behind its own mutex,
 * and a launching flag that starts false.
 */
#include "services/game_state.h"

#include "velmorlib/game/state.h"

namespace velmor::services {

GameState make_game_state() {
    GameState s;
    s.status_receiver = std::make_shared<StatusReceiver>();
    s.status_receiver->receiver = velmorlib::game::subscribe_game_status();
    s.is_launching = std::make_shared<LaunchFlag>();
    return s;
}

}  // namespace velmor::services

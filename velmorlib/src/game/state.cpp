/*
 * Holds the process-wide game state as function-local statics, each created on first use, which
 * sidesteps static initialisation order between translation units. A running flag and a watch
 * channel carry whether the game runs, the window handle and server-list request sender sit behind
 * Poisonable locks, and the credentials are five fields read and written through the set_ and get_
 * wrappers. reset_global_state clears the flag, broadcasts false and empties the window handle.
 */
#include "velmorlib/game/state.h"

#include "core/log.h"

namespace velmorlib::game {

using core::log::kGameTarget;

std::atomic<bool>& GAME_RUNNING() {
    static std::atomic<bool> running{false};
    return running;
}

core::WatchSender<bool>& GAME_STATUS_SENDER() {
    // Created with its first receiver already gone: until start-up subscribes,
    // the channel has no receiver.
    static core::WatchSender<bool> sender(false);
    return sender;
}

Poisonable<std::optional<WindowHandle>>& WINDOW_HANDLE() {
    static Poisonable<std::optional<WindowHandle>> handle;
    return handle;
}

Poisonable<std::optional<ServerListRequestSender>>& SERVER_LIST_REQUEST_SENDER() {
    static Poisonable<std::optional<ServerListRequestSender>> sender;
    return sender;
}

Credentials& GLOBAL_CREDENTIALS() {
    static Credentials creds;
    return creds;
}

// Each call returns a new receiver from the sender's subscribe.
std::unique_ptr<core::WatchReceiver<bool>> subscribe_game_status() { return GAME_STATUS_SENDER().subscribe(); }

bool is_game_running() { return GAME_RUNNING().load(); }

void reset_global_state() {
    GAME_RUNNING().store(false);
    // A failed send is only logged; the reset carries on to clear the window handle.
    if (!GAME_STATUS_SENDER().send(false))
        core::log::error(kGameTarget, "Failed to send game status: SendError { .. }");
    {
        // The lock is scoped to this block so it is released before logging; a poisoned slot is
        // left untouched.
        auto slot = WINDOW_HANDLE().lock();
        if (!slot.poisoned()) slot.value().reset();
    }
    core::log::info(kGameTarget, "Global state reset completed");
}

void set_account_name(const std::string& v) { GLOBAL_CREDENTIALS().account_name.set(v); }
void set_characters_count(const std::string& v) { GLOBAL_CREDENTIALS().characters_count.set(v); }
void set_ticket(const std::string& v) { GLOBAL_CREDENTIALS().ticket.set(v); }
void set_language(const std::string& v) { GLOBAL_CREDENTIALS().language.set(v); }
void set_game_path(const std::string& v) { GLOBAL_CREDENTIALS().game_path.set(v); }

// Each field is stored by its own call in a fixed order, so a concurrent reader may see some
// fields updated and others not yet.
void set_credentials(const std::string& account_name, const std::string& characters_count, const std::string& ticket,
                     const std::string& language, const std::string& game_path) {
    set_account_name(account_name);
    set_characters_count(characters_count);
    set_ticket(ticket);
    set_language(language);
    set_game_path(game_path);
}

std::string get_account_name() { return GLOBAL_CREDENTIALS().account_name.get(); }
std::string get_characters_count() { return GLOBAL_CREDENTIALS().characters_count.get(); }
std::string get_ticket() { return GLOBAL_CREDENTIALS().ticket.get(); }
std::string get_language() { return GLOBAL_CREDENTIALS().language.get(); }
std::string get_game_path() { return GLOBAL_CREDENTIALS().game_path.get(); }

}  // namespace velmorlib::game

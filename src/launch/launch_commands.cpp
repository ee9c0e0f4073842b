/*
 * Backs the commands that start the game and report its state. All three share one GameState. A
 * launch is refused while the launching flag is set or the game reports running; otherwise it sets
 * the flag, gathers the signed-in account and the settings, checks that the client exists, and
 * hands off to a background task. On each refusal after it is set, the flag is cleared again,
 * except when the settings fail to load. After a successful start, the launch task or
 * reset_launch_state clears it.
 */
#include "launch/launch_commands.h"

#include <sys/stat.h>

#include <mutex>
#include <shared_mutex>

#include "launch/launch_task.h"
#include "session/auth_info.h"
#include "velmorlib/config.h"

namespace velmor::launch {

namespace {

// Reads the current running value under the receiver's own lock.
bool read_running(services::GameState& state) {
    std::lock_guard lk(state.status_receiver->mu);
    return state.status_receiver->receiver->borrow();
}

}  // namespace

LaunchSources default_launch_sources() {
    LaunchSources s;
    s.load_settings = [] { return settings::load_config(); };
    s.options = [] {
        velmorlib::game::LaunchOptions o;
        o.server_list.url = velmorlib::get_config_value("SERVER_LIST_URL");
        return o;
    };
    return s;
}

// For "/games/x" and "/games/x/" alike, this gives "/games/x/Binaries/ZOLM.exe", with no doubled
// slash.
std::string client_path(const std::string& game_folder) {
    static constexpr const char* kClient = "Binaries/ZOLM.exe";
    if (game_folder.empty()) return kClient;
    if (game_folder.back() == '/') return game_folder + kClient;
    return game_folder + "/" + kClient;
}

core::Result<std::string> handle_launch_game(commands::EventTarget& app, services::GameState& state,
                                             const LaunchSources& sources) {
    // Holding this lock for the whole call means a second launch waits and then sees the flag
    // already set.
    std::lock_guard launching(state.is_launching->mu);
    if (state.is_launching->value) return core::err("Game is already launching");
    state.is_launching->value = true;

    if (read_running(state)) {
        state.is_launching->value = false;
        return core::err("Game is already running");
    }

    auto& auth = session::AUTH_INFO();
    // The shared lock keeps the account values from changing while they are copied.
    std::shared_lock auth_lock(auth.lock);
    LaunchInputs inputs;
    inputs.account_name = std::to_string(auth.value.user_no);
    inputs.characters_count = auth.value.character_count;
    inputs.ticket = auth.value.auth_key;

    auto settings = sources.load_settings();
    if (!settings) return core::err(settings.error());  // the flag stays set until reset_launch_state
    inputs.language = settings->language;
    inputs.client_path = client_path(settings->game_folder.string());

    // The client must exist before a thread is started for it.
    struct stat st {};
    if (::stat(inputs.client_path.c_str(), &st) != 0) {
        state.is_launching->value = false;
        return core::err("Game executable not found at: " + inputs.client_path);
    }

    // On success the flag stays set; the launch task clears it once the game ends.
    if (auto started = start_launch_task(app, std::move(inputs), state.is_launching, sources.options()); !started) {
        state.is_launching->value = false;
        return core::err(started.error());
    }
    return std::string("Game launch initiated");
}

// The status reads true from the moment a launch begins, before the game itself reports running.
bool get_game_status(services::GameState& state) {
    bool running = read_running(state);
    std::lock_guard lk(state.is_launching->mu);
    return running || state.is_launching->value;
}

void reset_launch_state(services::GameState& state) {
    std::lock_guard lk(state.is_launching->mu);
    state.is_launching->value = false;
}

void register_launch_commands(commands::CommandTable& table, services::Services& services) {
    using commands::CallContext;
    services::GameState& game = services.game;
    // The game state is captured by reference, so the services must outlive the command table.
    table.add({"handle_launch_game", commands::RunOn::Pool, {}, [&game](CallContext& c) -> commands::Answer {
                   auto r = handle_launch_game(c.app, game, default_launch_sources());
                   if (!r) return core::err(r.error());
                   return commands::json(*r);
               }});
    table.add({"get_game_status", commands::RunOn::Pool, {}, [&game](CallContext&) -> commands::Answer {
                   return commands::json(get_game_status(game));
               }});
    table.add({"reset_launch_state", commands::RunOn::Pool, {}, [&game](CallContext&) -> commands::Answer {
                   reset_launch_state(game);
                   return commands::json(nullptr);
               }});
}

}  // namespace velmor::launch

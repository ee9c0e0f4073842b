#pragma once
// The game module's process-wide values, which outlive any one launch: the
// running flag, the running-status channel, the message window's handle and
// the session texts the game client asks for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/watch.h"

namespace velmorlib::game {

using WindowHandle = std::uint64_t;

// A mutex that remembers that a holder failed while holding it.
template <class T>
struct Poisonable {
    std::mutex mu;
    bool poisoned = false;
    T value{};
};

class GuardedText {
public:
    void set(std::string v) {
        std::unique_lock lk(mu_);
        text_ = std::move(v);
    }
    std::string get() const {
        std::shared_lock lk(mu_);
        return text_;
    }

private:
    mutable std::shared_mutex mu_;
    std::string text_;
};

struct Credentials {
    GuardedText account_name;
    GuardedText characters_count;
    GuardedText ticket;
    GuardedText language;
    GuardedText game_path;
};

std::atomic<bool>& GAME_RUNNING();
core::WatchSender<bool>& GAME_STATUS_SENDER();
Poisonable<std::optional<WindowHandle>>& WINDOW_HANDLE();
Credentials& GLOBAL_CREDENTIALS();

std::unique_ptr<core::WatchReceiver<bool>> subscribe_game_status();
bool is_game_running();
void reset_global_state();

void set_credentials(const std::string& account_name, const std::string& characters_count, const std::string& ticket,
                     const std::string& language, const std::string& game_path);
void set_account_name(const std::string& v);
void set_characters_count(const std::string& v);
void set_ticket(const std::string& v);
void set_language(const std::string& v);
void set_game_path(const std::string& v);
std::string get_account_name();
std::string get_characters_count();
std::string get_ticket();
std::string get_language();
std::string get_game_path();

}  // namespace velmorlib::game

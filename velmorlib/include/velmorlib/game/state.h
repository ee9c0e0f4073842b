#pragma once
// The game module's process-wide values, which outlive any one launch: the
// running flag, the running-status channel, the message window's handle, the
// sending end of the server-list request queue and the session texts the game
// client asks for.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/channel.h"
#include "core/watch.h"

namespace velmorlib::game {

using WindowHandle = std::uint64_t;

// One element of the server-list request queue: who asked, and the window
// that answers.
struct ServerListRequest {
    WindowHandle client_window = 0;
    WindowHandle launcher_window = 0;
};
using ServerListRequestSender = core::Sender<ServerListRequest>;

// A mutex that remembers that a holder failed while holding it. Lock it only
// through lock(): a holder that leaves its scope by an exception poisons the
// slot, and every later holder sees that before it trusts the value.
template <class T>
struct Poisonable {
    class Guard {
    public:
        explicit Guard(Poisonable& slot) : slot_(slot), lock_(slot.mu), unwinding_(std::uncaught_exceptions()) {}
        ~Guard() {
            // More exceptions in flight than on entry: this scope is being
            // left by one, so the value may be half-written.
            if (std::uncaught_exceptions() > unwinding_) slot_.poisoned = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool poisoned() const { return slot_.poisoned; }
        T& value() { return slot_.value; }

    private:
        Poisonable& slot_;
        std::lock_guard<std::mutex> lock_;
        int unwinding_;
    };

    Guard lock() { return Guard(*this); }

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
Poisonable<std::optional<ServerListRequestSender>>& SERVER_LIST_REQUEST_SENDER();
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

/*
 * Keeps the signed-in session in one process-wide record guarded by a shared mutex. set_auth_info
 * opens the sealed key and then replaces the record whole. handle_logout resets the record while
 * it still holds the launching flag's lock, so it takes that lock first, as the declared order
 * requires.
 */
#include "session/auth_info.h"

#include <mutex>

#include "core/log.h"
#include "session/text_decoding.h"

namespace velmor::session {

namespace {

// An empty text stays empty. A text that fails to unprotect, or that opens to bytes that are not
// UTF-8, is returned as given.
std::string open_session_key(platform::DataProtector& protector, const std::string& auth_key) {
    if (auth_key.empty()) return {};
    auto opened = protector.unprotect(auth_key);
    if (!opened || !is_utf8(*opened)) return auth_key;
    return std::move(*opened);
}

}  // namespace

AuthInfo init_auth_info() { return AuthInfo{}; }

AuthInfoRecord& AUTH_INFO() {
    // The record is built on the first call, and the language makes that first initialisation
    // thread-safe.
    static AuthInfoRecord record{{}, init_auth_info()};
    return record;
}

void set_auth_info(platform::DataProtector& protector, const std::string& auth_key, const std::string& user_name,
                   std::int32_t user_no, const std::string& character_count) {
    // The key is opened before the lock is taken, so the protector's work never runs while the
    // record is locked.
    AuthInfo next{open_session_key(protector, auth_key), user_name, user_no, character_count};
    {
        auto& record = AUTH_INFO();
        std::unique_lock lk(record.lock);
        record.value = std::move(next);
    }
    using core::log::info;
    using core::log::kLauncherTarget;
    info(kLauncherTarget, "Auth info set from frontend:");
    info(kLauncherTarget, "User Name: " + user_name);
    info(kLauncherTarget, "User No: " + std::to_string(user_no));
    info(kLauncherTarget, "Character Count: " + character_count);
}

void handle_logout(services::GameState& state) {
    // The flag's lock stays held until the record is reset, which keeps the order is_launching,
    // then AUTH_INFO.
    std::lock_guard launching(state.is_launching->mu);
    state.is_launching->value = false;
    auto& record = AUTH_INFO();
    std::unique_lock lk(record.lock);
    record.value = init_auth_info();
}

}  // namespace velmor::session

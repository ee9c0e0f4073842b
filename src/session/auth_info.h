#pragma once
// The signed-in session the page hands to the back end, kept in memory only,
// and sign-out.
//
// Lock order: GameState::is_launching before AUTH_INFO. set_auth_info takes
// AUTH_INFO alone; nothing takes is_launching while holding AUTH_INFO.
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "platform/data_protection.h"
#include "services/game_state.h"

namespace velmor::session {

struct AuthInfo {
    std::string auth_key;  // readable session key
    std::string user_name;
    std::int32_t user_no = 0;
    std::string character_count;
};

struct AuthInfoRecord {
    std::shared_mutex lock;  // writers hold it only to replace or reset
    AuthInfo value;
};

// The initial record: empty texts, user number 0.
AuthInfo init_auth_info();

// The process's session record, created on first use.
AuthInfoRecord& AUTH_INFO();

// Opens the sealed key (an empty text gives the empty key; a text that does
// not open is kept as it is, for sessions stored before keys were sealed),
// replaces the whole record and logs the session without its key.
void set_auth_info(platform::DataProtector& protector, const std::string& auth_key, const std::string& user_name,
                   std::int32_t user_no, const std::string& character_count);

// Clears the launching flag (waiting for its holder) and empties the record.
void handle_logout(services::GameState& state);

}  // namespace velmor::session

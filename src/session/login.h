#pragma once
// The back end's half of signing in: the sign-in post and the four requests
// of the same signed-in client, answered as one `LoginResult` text.
#include <string>

#include "core/result.h"
#include "platform/data_protection.h"
#include "session/sign_in_client.h"

namespace velmor::session {

// Addresses on the account site, taken from the service configuration.
struct SignInEndpoints {
    std::string login_action;        // LOGIN_ACTION_URL
    std::string one_time_pass;       // GET_ONE_TIME_PASS_URL
    std::string character_count;     // GET_CHARACTER_COUNT_URL
    std::string account_permission;  // GET_ACCOUNT_PERMISSION_URL
    std::string user_no;             // GET_USER_NO_URL
};

// Signs in; the one-time pass leaves only sealed by `protector`. The first
// failing step ends the call with its error text and no later request.
core::Result<std::string> login(const std::string& username, const std::string& password,
                                const SignInEndpoints& endpoints, const HttpLimits& limits,
                                platform::DataProtector& protector);

}  // namespace velmor::session

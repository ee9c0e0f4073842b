/*
 * Fills each sign-in address from one configuration key. What an unset key becomes is decided by
 * get_config_value.
 */
#include "session/session_endpoints.h"

#include "velmorlib/config.h"

namespace velmor::session {

SignInEndpoints endpoints_from_config() {
    SignInEndpoints e;
    e.login_action = velmorlib::get_config_value("LOGIN_ACTION_URL");
    e.one_time_pass = velmorlib::get_config_value("GET_ONE_TIME_PASS_URL");
    e.character_count = velmorlib::get_config_value("GET_CHARACTER_COUNT_URL");
    e.account_permission = velmorlib::get_config_value("GET_ACCOUNT_PERMISSION_URL");
    e.user_no = velmorlib::get_config_value("GET_USER_NO_URL");
    return e;
}

}  // namespace velmor::session

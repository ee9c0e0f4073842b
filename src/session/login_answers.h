#pragma once
// What the sign-in reads from the account site's answers, and the answer it
// gives the page.
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace velmor::session {

// A member counts only when `doc` is an object holding it as a JSON string;
// anything else reads as the empty text.
std::string text_member(const core::json& doc, std::string_view key);
// The same for a member of the object under "data".
std::string data_text_member(const core::json& doc, std::string_view key);

// The digits of the first `var USER_ID = '…';` statement of the page
// (white space and digits in their Unicode meaning).
core::Result<std::string> find_user_no(std::string_view page_text);

struct LoginFields {
    std::string auth_key;  // sealed
    std::string user_name;
    std::string user_no;
    std::string character_count;
    std::string permission;
    std::string msg;
};

// The compact `LoginResult` text, members in their fixed order.
std::string login_result_text(const LoginFields& f);

}  // namespace velmor::session

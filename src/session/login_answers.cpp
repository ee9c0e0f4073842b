/*
 * Reads string members from the site's JSON answers, finds the user number in page text with a
 * regular expression, and writes the JSON text the page receives.
 */
#include "session/login_answers.h"

#include <re2/re2.h>

namespace velmor::session {

std::string text_member(const core::json& doc, std::string_view key) {
    if (!doc.is_object()) return {};
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string data_text_member(const core::json& doc, std::string_view key) {
    if (!doc.is_object()) return {};
    auto it = doc.find("data");
    // A "data" member that is not an object reads as empty, through text_member's own object
    // check.
    return it == doc.end() ? std::string() : text_member(*it, key);
}

core::Result<std::string> find_user_no(std::string_view page_text) {
    // RE2's \s and \d are ASCII only; these classes are Unicode's White_Space
    // and decimal digits.
#define VELMOR_WS "[\\t\\n\\x{0B}\\f\\r\\x{85}\\p{Z}]"
    // The pattern is compiled once, on first use. Example: "var  USER_ID = '1234';" captures
    // "1234", while double quotes or a missing semicolon give no match.
    static const RE2 pattern("var" VELMOR_WS "+USER_ID" VELMOR_WS "*=" VELMOR_WS "*'(\\p{Nd}+)';");
#undef VELMOR_WS
    std::string digits;
    if (!RE2::PartialMatch(re2::StringPiece(page_text.data(), page_text.size()), pattern, &digits))
        return core::err("USER_ID not found in the response");
    return digits;
}

std::string login_result_text(const LoginFields& f) {
    core::json ret = core::json::object();
    ret["AuthKey"] = f.auth_key;
    ret["UserName"] = f.user_name;
    // UserNo holds the digit text, so it is written as a JSON string, not a number.
    ret["UserNo"] = f.user_no;
    ret["CharacterCount"] = f.character_count;
    ret["Permission"] = f.permission;
    // Privilege is always the string "0".
    ret["Privilege"] = "0";
    core::json out = core::json::object();
    out["Return"] = std::move(ret);
    out["Msg"] = f.msg;
    // Replace, not throw, should the site send bytes that are not UTF-8.
    return out.dump(-1, ' ', false, core::json::error_handler_t::replace);
}

}  // namespace velmor::session

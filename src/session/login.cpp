/*
 * Runs one sign-in with a single cookie-keeping client. It posts the form, then reads JSON for the
 * one-time pass, the character count and the permission, then fetches the page holding the user
 * number. The first step that fails returns its error at once. The pass is sealed before it goes
 * into the result text, which is also printed to standard output.
 */
#include "session/login.h"

#include "core/console_lines.h"
#include "core/json.h"
#include "session/form_encoding.h"
#include "session/login_answers.h"
#include "session/text_decoding.h"

namespace velmor::session {

namespace {

// Only statuses 200 to 299 count, so a redirect that was not followed also fails the step.
bool success(const HttpAnswer& a) { return a.status >= 200 && a.status <= 299; }

core::Result<HttpAnswer> fetch(SignInClient& client, const std::string& url) {
    auto answer = client.get(url);
    if (!answer) return answer;
    // A non-2xx status is not carried in this fixed error text.
    if (!success(*answer)) return core::err("Failed to retrieve data");
    return answer;
}

core::Result<core::json> fetch_json(SignInClient& client, const std::string& url) {
    auto answer = fetch(client, url);
    if (!answer) return core::err(answer.error());
    auto document = core::parse_json(answer->body);
    if (!document) return core::err("error decoding response body: " + document.error());
    return document;
}

}  // namespace

core::Result<std::string> login(const std::string& username, const std::string& password,
                                const SignInEndpoints& endpoints, const HttpLimits& limits,
                                platform::DataProtector& protector) {
    auto client = SignInClient::make(limits);
    if (!client) return core::err(client.error());

    auto posted = client->post_form(endpoints.login_action,
                                    form_encode({{"login", username}, {"pass", password}, {"bindip", "Yes"}}));
    if (!posted) return core::err(posted.error());
    // The post's body is not kept; only its status is judged.
    if (!success(*posted)) return core::err("Login request failed");

    auto pass = fetch_json(*client, endpoints.one_time_pass);
    if (!pass) return core::err(pass.error());
    // A missing or non-string member reads as empty, so an absent otp does not fail the sign-in.
    const std::string otp = text_member(*pass, "otp");
    const std::string status = text_member(*pass, "status");

    auto chars = fetch_json(*client, endpoints.character_count);
    if (!chars) return core::err(chars.error());
    auto permission = fetch_json(*client, endpoints.account_permission);
    if (!permission) return core::err(permission.error());

    auto page = fetch(*client, endpoints.user_no);
    if (!page) return core::err(page.error());
    // The page is decoded by its byte-order mark or its charset before the USER_ID search.
    auto user_no = find_user_no(decode_page_text(page->body, page->content_type));
    if (!user_no) return core::err(user_no.error());

    LoginFields fields;
    // An empty pass is not sealed, so the result then carries an empty AuthKey.
    if (!otp.empty()) {
        auto sealed = protector.protect(otp);
        // The sign-in page knows this beginning and shows the whole text: the
        // fault is this machine's, not the account site's.
        if (!sealed) return core::err("Failed to seal the session key: " + sealed.error());
        fields.auth_key = std::move(*sealed);
    }
    fields.user_name = username;
    fields.user_no = std::move(*user_no);
    fields.character_count = data_text_member(*chars, "char_cnt");
    fields.permission = data_text_member(*permission, "permission");
    // The pass answer's status member becomes the result's Msg.
    fields.msg = status;

    std::string result = login_result_text(fields);
    core::out_line(result);
    return result;
}

}  // namespace velmor::session

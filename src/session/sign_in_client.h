#pragma once
// The HTTP client of one sign-in: one handle with its own cookie store,
// shared by the requests of that sign-in and dropped with it.
#include <string>

#include "core/result.h"
#include "net/client.h"

namespace velmor::session {

// The bounds of every request of a sign-in (a silent account site must not
// keep the sign-in waiting for ever; the whole request has no limit), and
// room for its answers, which are a few hundred bytes.
using HttpLimits = net::Limits;
HttpLimits sign_in_limits();

using HttpAnswer = net::Answer;

class SignInClient {
public:
    static constexpr int kMaxRedirects = 9;
    static constexpr const char* kUserAgent = "Velmor Game Launcher";

    // Fails with the HTTP library's description when no handle can be made.
    static core::Result<SignInClient> make(const HttpLimits& limits);

    // The body of a final 2xx answer is kept, within the limits' cap. The
    // bodies that are not kept are taken in no further than that cap.
    core::Result<HttpAnswer> get(const std::string& url);
    // Posts an application/x-www-form-urlencoded body. The body is wiped
    // from memory once sent, since it carries the password. The answer's
    // body is not read, so not kept.
    core::Result<HttpAnswer> post_form(const std::string& url, std::string body);

private:
    SignInClient(net::Client client, const HttpLimits& limits) : client_(std::move(client)), limits_(limits) {}
    core::Result<HttpAnswer> perform(const std::string& url, const std::string* body, bool keep_body);
    net::Client client_;
    HttpLimits limits_;
};

}  // namespace velmor::session

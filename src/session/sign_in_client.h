#pragma once
// The HTTP client of one sign-in: one handle with its own cookie store,
// shared by the requests of that sign-in and dropped with it.
#include <chrono>
#include <string>

#include "core/result.h"
#include "net/client.h"

namespace velmor::session {

// How long a request may take to connect, and how long it may go without
// receiving a byte before it is given up (a silent account site must not
// keep the sign-in waiting forever). The whole request has no limit.
struct HttpLimits {
    std::chrono::milliseconds connect_timeout{20000};
    std::chrono::milliseconds stall_limit{30000};
};

using HttpAnswer = net::Answer;

class SignInClient {
public:
    static constexpr int kMaxRedirects = 9;
    static constexpr const char* kUserAgent = "Velmor Game Launcher";

    // Fails with the HTTP library's description when no handle can be made.
    static core::Result<SignInClient> make(const HttpLimits& limits);

    core::Result<HttpAnswer> get(const std::string& url);
    // Posts an application/x-www-form-urlencoded body. The body is wiped
    // from memory once sent, since it carries the password.
    core::Result<HttpAnswer> post_form(const std::string& url, std::string body);

private:
    SignInClient(net::Client client, const HttpLimits& limits) : client_(std::move(client)), limits_(limits) {}
    core::Result<HttpAnswer> perform(const std::string& url, const std::string* body);
    net::Client client_;
    HttpLimits limits_;
};

}  // namespace velmor::session

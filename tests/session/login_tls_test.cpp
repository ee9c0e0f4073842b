// The sign-in against an account site over TLS.
#include <gtest/gtest.h>

#include "core/json.h"
#include "service.h"
#include "session/login.h"
#include "test_support/temp_dir.h"
#include "test_support/tls_refusals.h"
#include "test_support/trusted_ca.h"

namespace {

using test_support::Nginx;
using test_support::NginxSite;
using velmor::session::SignInEndpoints;

class SignInOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        // The CA is created when the fixture is constructed. A failure there is reported here with
        // its own text instead of surfacing later as a TLS error.
        ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
        ASSERT_TRUE(service.start().ok());
        service.knobs().set("otp.body", R"({"otp":"K1-session","status":"ok"})");
    }
    // Builds all five endpoints from one base, so a single TLS front serves the whole sign-in.
    core::Result<std::string> login_at(const std::string& base) {
        const SignInEndpoints endpoints{base + "/login", base + "/rest/v1/launcherApi/GetOneTimePass",
                                        base + "/rest/v1/launcherApi/GetCharacterCount",
                                        base + "/rest/v1/launcherApi/GetAccountPermission", base + "/launcher"};
        return velmor::session::login("player", "secret", endpoints, limits, protector);
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : service.log().all()) out.push_back(r.method + " " + r.path.substr(0, r.path.find('?')));
        return out;
    }

    velmor::testservice::TestService service;
    test_support::TrustedCa trusted;
    // Both the connect and stall limits are five seconds here, so their positional order does not
    // matter.
    velmor::session::HttpLimits limits{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)};
    test_support::TempDir key_home;
    platform::DataProtector protector{platform::ProtectionScope{key_home.path() / "velmor-launcher", "m", 1000}};
};

// Every request of the sign-in, its redirects (which set cookies) included.
TEST_F(SignInOverTls, SignsInOverBothVersions) {
    service.knobs().set("login.redirects", "2");
    for (bool http2 : {false, true}) {
        // Each pass starts a fresh TLS front for the site, first over HTTP/1.1, then over HTTP/2.
        Nginx nginx(NginxSite::tls_front(service.account_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        auto r = login_at(nginx.url());
        ASSERT_TRUE(r.ok()) << r.error();
        auto doc = core::json::parse(*r);
        EXPECT_EQ(doc["Return"]["UserNo"], "12345");
        EXPECT_EQ(doc["Msg"], "ok");
        // Seven requests reach the front: the post, its two redirect hops and four GETs. Each
        // access line must begin with the negotiated protocol.
        const auto lines = nginx.requests(7);
        ASSERT_EQ(lines.size(), 7u);
        for (const auto& line : lines) EXPECT_TRUE(line.starts_with(http2 ? "HTTP/2.0 " : "HTTP/1.1 ")) << line;
    }
}

TEST_F(SignInOverTls, RefusesBadCertificatesBeforeAnyRequest) {
    // The first callback maps success to nullopt and failure to its text. The second lets the
    // helper check how many requests reached the site.
    test_support::expect_bad_certificates_refused(
        trusted.ca, service.account_url(),
        [this](const std::string& base) -> std::optional<std::string> {
            auto r = login_at(base);
            if (r) return std::nullopt;
            return r.error();
        },
        [this] { return service.log().all().size(); });
}

// Neither the form nor the session cookie nor the one-time pass crosses a
// plain path: a redirect from any of the requests down to http ends the
// sign-in before anything is sent there.
TEST_F(SignInOverTls, RefusesARedirectDownToHttp) {
    Nginx nginx(NginxSite::tls_front(service.account_url(), trusted.ca.server()));
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    const std::string plain = service.account_url() + "/login-done";
    const std::vector<std::string> all_five = {"POST /login", "GET /rest/v1/launcherApi/GetOneTimePass",
                                               "GET /rest/v1/launcherApi/GetCharacterCount",
                                               "GET /rest/v1/launcherApi/GetAccountPermission", "GET /launcher"};
    struct Case {
        const char* endpoint;
        const char* code;
        std::size_t asked;  // requests that reach the site
    } cases[] = {{"login", "302", 1}, {"login", "303", 1}, {"otp", "302", 2}, {"launcher", "301", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.code);
        service.knobs().set(std::string(c.endpoint) + ".redirect_to", plain);
        service.knobs().set(std::string(c.endpoint) + ".redirect_code", c.code);
        service.log().clear();
        auto r = login_at(nginx.url());
        ASSERT_FALSE(r.ok());
        // The refusal names the plain URL, and since /login-done would be logged if requested,
        // paths() shows nothing was sent there.
        EXPECT_NE(r.error().find(test_support::kDowngradeRefused + plain), std::string::npos) << r.error();
        EXPECT_EQ(paths(), std::vector<std::string>(all_five.begin(), all_five.begin() + c.asked));
        // Both knobs are unset so the next case redirects only its own endpoint.
        service.knobs().unset(std::string(c.endpoint) + ".redirect_to");
        service.knobs().unset(std::string(c.endpoint) + ".redirect_code");
    }
}

}  // namespace

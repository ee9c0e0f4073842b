// The connection check against a file server over TLS, directly and through
// an https proxy.
#include <gtest/gtest.h>

#include <chrono>

#include "check_limits.h"
#include "core/env_file.h"
#include "gamefiles/connection_check.h"
#include "test_support/connect_proxy.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/tls_refusals.h"
#include "test_support/trusted_ca.h"

namespace velmor::gamefiles {
namespace {

using namespace std::chrono_literals;
using test_support::Nginx;
using test_support::NginxSite;
using test_support::ScopedEnv;
using testing::Service;

// Counts the requests the file server logged, to show whether a refused connection ever reached
// it.
std::size_t file_requests(Service& service) { return service->log().all().size(); }

using testing::within;

TEST(ConnectionCheckOverTls, JudgesTheServersStatusOverBothVersions) {
    Service service;
    test_support::TrustedCa trusted;
    ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
    // The same checks run behind an HTTP/1.1 front and an HTTP/2 front.
    for (bool http2 : {false, true}) {
        Nginx nginx(NginxSite::tls_front(service->file_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        for (auto [status, want] : {std::pair{"200", true}, {"404", false}}) {
            service->knobs().set("files.base.status", status);
            auto r = check_server_connection(nginx.url() + "/VELMOR", within(5s));
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, want) << status << (http2 ? " over HTTP/2" : "");
        }
        // The first request line nginx logged shows which protocol version was actually spoken, so
        // the http2 setting took effect.
        EXPECT_TRUE(nginx.requests(1).front().starts_with(http2 ? "HTTP/2.0" : "HTTP/1.1")) << nginx.requests()[0];
    }
}

TEST(ConnectionCheckOverTls, RefusesBadCertificatesBeforeAnyRequest) {
    Service service;
    test_support::TrustedCa trusted;
    ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
    // The helper gets the check as a callback that gives nullopt on success or the error text,
    // plus the request counter to see that no request got through.
    test_support::expect_bad_certificates_refused(
        trusted.ca, service->file_url(),
        [](const std::string& base) -> std::optional<std::string> {
            auto r = check_server_connection(base + "/VELMOR", within(5s));
            if (r) return std::nullopt;
            return r.error();
        },
        [&] { return file_requests(service); });
}

TEST(ConnectionCheckOverTls, RefusesARedirectDownToHttp) {
    Service service;
    test_support::TrustedCa trusted;
    ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
    const std::string plain = service.file_server_url();
    Nginx nginx(test_support::downgrading_front(service->file_url(), trusted.ca.server(), "/away", plain));
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    auto r = check_server_connection(nginx.url() + "/away", within(5s));
    ASSERT_FALSE(r.ok());
    // The error is exactly kDowngradeRefused followed by the plain target URL, and a count of zero
    // shows the http target was never contacted.
    EXPECT_EQ(r.error(), test_support::kDowngradeRefused + plain);
    EXPECT_EQ(file_requests(service), 0u);
    // An http endpoint itself stays usable, redirects and all.
    service->knobs().set("files.base.redirects", "2");
    auto http = check_server_connection(plain, within(5s));
    ASSERT_TRUE(http.ok()) << http.error();
    EXPECT_TRUE(*http);
}

// Through an https proxy the proxy's "200 Connection established" is no
// answer of the file server's: what the server does is judged as without a
// proxy, and nothing that is no 2xx from the server itself answers true.
class ConnectionCheckThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
        ASSERT_TRUE(proxy.ok());
        ASSERT_TRUE(good.ok()) << good.error();
        ASSERT_TRUE(expired.ok()) << expired.error();
        // Every proxy variable is cleared so that only the proxy a test sets itself applies, and
        // no no_proxy entry can exclude the test hosts.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            env.unset(name);
    }

    // Each case with what the check must give: true, false, or a rejection.
    void expect_judged_through_the_proxy() {
        // The mute server is the case whose TLS handshake never ends.
        test_support::MuteServer mute;
        struct Case {
            const char* name;
            std::string url;
            const char* status;  // the file server's, when it answers
            std::optional<bool> want;
        } cases[] = {
            {"200", good.url() + "/VELMOR", "200", true},
            {"404", good.url() + "/VELMOR", "404", false},
            {"500", good.url() + "/VELMOR", "500", false},
            {"a handshake that never ends", mute.url(), nullptr, std::nullopt},
            {"an expired certificate", expired.url() + "/VELMOR", "200", std::nullopt},
            {"plain HTTP on an https URL", "https" + service->file_url().substr(4) + "/VELMOR", "200", std::nullopt},
        };
        for (const auto& c : cases) {
            // A null status leaves the previous knob in place, since those cases are rejected
            // before any status counts.
            if (c.status) service->knobs().set("files.base.status", c.status);
            // The tunnel count is taken before each call, and exactly one more tunnel must follow,
            // so every case, failures included, went through the proxy.
            const std::size_t tunnels = proxy.tunnels().size();
            // The 1500 ms bound keeps the never-ending handshake from stalling the test.
            auto r = check_server_connection(c.url, within(1500ms));
            EXPECT_EQ(proxy.tunnels().size(), tunnels + 1) << c.name << ": not through the proxy";
            if (c.want) {
                ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
                EXPECT_EQ(*r, *c.want) << c.name;
            } else {
                EXPECT_FALSE(r.ok()) << c.name << ": answered " << (r.ok() && *r ? "true" : "false");
            }
        }
        // The front with the expired certificate must have received no request at all, so the
        // refusal came before any request was sent.
        EXPECT_TRUE(expired.requests().empty());
    }

    Service service;
    test_support::TrustedCa trusted;
    test_support::ConnectProxy proxy;
    // The members are built in declaration order, so service and trusted exist before the two
    // fronts that use them.
    Nginx good{NginxSite::tls_front(service->file_url(), trusted.ca.server())};
    Nginx expired{NginxSite::tls_front(service->file_url(), trusted.ca.expired())};
    ScopedEnv env;
};

TEST_F(ConnectionCheckThroughProxy, FromTheEnvironment) {
    env.set("https_proxy", proxy.url());
    expect_judged_through_the_proxy();
}

TEST_F(ConnectionCheckThroughProxy, FromTheEnvFile) {
    testing::TempDir dir;
    dir.write(".env", "https_proxy=" + proxy.url() + "\n");
    ::chmod((dir / ".env").c_str(), 0600);
    core::load_env_file_from(dir.path());
    // Checks that loading the env file set the variable before the cases run.
    ASSERT_NE(std::getenv("https_proxy"), nullptr);
    expect_judged_through_the_proxy();
}

}  // namespace
}  // namespace velmor::gamefiles

// Fetching the server list from a web host over TLS.
#include <gtest/gtest.h>

#include "service.h"
#include "test_support/game_client.h"
#include "test_support/tls_refusals.h"
#include "test_support/trusted_ca.h"
#include "velmorlib/game/server_list.h"

namespace game = velmorlib::game;

namespace {

using test_support::Nginx;
using test_support::NginxSite;

constexpr const char* kListPath = "/gameserver/serverlist.json";

class ServerListOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::game_capture();
        // Every test needs the test CA, so SetUp stops at once if it failed to build.
        ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
        ASSERT_TRUE(service.start().ok());
        game::set_characters_count("Nordheim|2800,2,2801,0");
    }
    core::Result<std::vector<std::uint8_t>> fetch(const std::string& base) {
        game::ServerListSource source;
        source.url = base + kListPath + "?lang=ger&sort=3";
        // A total limit of five seconds bounds each fetch through the TLS front.
        source.limits.total = std::chrono::milliseconds(5000);
        return game::get_server_list(source);
    }
    velmor::testservice::TestService service;
    test_support::TrustedCa trusted;
};

TEST_F(ServerListOverTls, ArrivesOverBothVersions) {
    for (bool http2 : {false, true}) {
        // The same fetch runs through a TLS front using HTTP/1.1 and then HTTP/2.
        Nginx nginx(NginxSite::tls_front(service.web_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        auto bytes = fetch(nginx.url());
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_FALSE(bytes->empty());
        // The front's first logged request line shows which protocol version was used.
        const auto lines = nginx.requests(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(http2 ? "HTTP/2.0 200 GET " : "HTTP/1.1 200 GET ")) << lines[0];
    }
}

TEST_F(ServerListOverTls, RefusesBadCertificatesBeforeAnyRequest) {
    // Each bad certificate must be refused, and the service's request count shows that no request
    // got through before the refusal.
    test_support::expect_bad_certificates_refused(
        trusted.ca, service.web_url(),
        [this](const std::string& base) -> std::optional<std::string> {
            auto r = fetch(base);
            if (r) return std::nullopt;
            return r.error();
        },
        [this] { return service.log().all().size(); });
}

TEST_F(ServerListOverTls, RefusesARedirectDownToHttp) {
    const std::string plain = service.web_url() + kListPath;
    // This front answers the list path with a redirect to the plain HTTP URL of the service.
    Nginx nginx(test_support::downgrading_front(service.web_url(), trusted.ca.server(), kListPath, plain));
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    auto r = fetch(nginx.url());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "error sending request for url (" + nginx.url() + kListPath +
                             "?lang=ger&sort=3): " + test_support::kDowngradeRefused + plain);
    // The redirect is refused before it is followed, so the plain service never receives a
    // request.
    EXPECT_TRUE(service.log().all().empty());
}

}  // namespace

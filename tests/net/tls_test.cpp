/*
 * These tests check the client's TLS behaviour through nginx, which fronts the test service with
 * certificates from a test authority. Trust comes only from SSL_CERT_FILE or SSL_CERT_DIR. A
 * certificate the client refuses stops the fetch before nginx or the service sees a request. Both
 * HTTP/1.1 and HTTP/2 are spoken. A redirect from https to anything but https is refused, both by
 * refused_redirect alone and during a live fetch. Through a CONNECT proxy, the head reported is
 * the server's own. The fixture checks the authority and starts the service in SetUp, and front()
 * builds the nginx site with any extra location lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/client.h"
#include "net/url.h"
#include "service.h"
#include "test_support/connect_proxy.h"
#include "test_support/nginx.h"
#include "test_support/trusted_ca.h"

namespace velmor::net {
namespace {

using test_support::Nginx;
using test_support::NginxSite;
using test_support::ScopedEnv;
using test_support::TestCa;

class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ca_.ok()) << ca_.error();
        auto st = service_.start();
        ASSERT_TRUE(st.ok()) << st.error();
    }
    NginxSite front(const test_support::CertFiles& cert, bool http2 = false, std::string extra = {}) const {
        // The site passes requests on to the service's file URL; extra is added to its
        // configuration as written.
        auto site = NginxSite::tls_front(service_.file_url(), cert, http2);
        site.extra = std::move(extra);
        return site;
    }
    TestCa ca_;
    testservice::TestService service_{testservice::ServiceOptions{}};
};

// Trusted as OpenSSL's programs trust: the file or the folder the
// environment names stands in for the system's store, which does not know
// the test authority. Whatever is refused never reaches the server.
TEST_F(Tls, TrustsWhatTheEnvironmentNames) {
    Nginx nginx(front(ca_.server()));
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    struct Case {
        const char* name;
        std::string file, dir;  // empty: unset
        bool trusted;
    } cases[] = {
        {"SSL_CERT_FILE", ca_.ca_file().string(), "", true},
        {"SSL_CERT_DIR", "", ca_.ca_dir().string(), true},
        {"SSL_CERT_DIR among others", "", "/nonexistent:" + ca_.ca_dir().string(), true},
        {"neither: the system's store", "", "", false},
        {"a file without the authority", "/etc/hostname", "", false},
        {"a file that is not there", "/nonexistent/ca.pem", "", false},
    };
    for (const auto& c : cases) {
        // ScopedEnv restores the environment after each case. Both variables are unset first so
        // that the outer environment cannot decide the result.
        ScopedEnv env;
        env.unset("SSL_CERT_FILE");
        env.unset("SSL_CERT_DIR");
        if (!c.file.empty()) env.set("SSL_CERT_FILE", c.file);
        if (!c.dir.empty()) env.set("SSL_CERT_DIR", c.dir);
        // A refused case must leave nginx's request count where it was; a trusted one adds exactly
        // one request.
        const std::size_t before = nginx.requests().size();
        auto answer = fetch_once(Request(nginx.url() + "/VELMOR"));
        EXPECT_EQ(answer.ok(), c.trusted) << c.name << ": " << (answer ? "" : answer.error());
        if (c.trusted && answer) {
            EXPECT_EQ(answer->status, 200) << c.name;
        }
        EXPECT_EQ(nginx.requests(before + (c.trusted ? 1 : 0)).size(), before + (c.trusted ? 1 : 0)) << c.name;
    }
}

TEST_F(Tls, RefusesEveryBadCertificateBeforeAnyRequest) {
    test_support::TrustedCa trusted;  // another authority: trusting it must not change a thing
    ScopedEnv env{{"SSL_CERT_FILE", ca_.ca_file().string()}};
    // Each refused certificate is tried over both HTTP/1.1 and HTTP/2.
    for (const auto& bad : ca_.refused()) {
        for (bool http2 : {false, true}) {
            Nginx nginx(front(bad.files, http2));
            ASSERT_TRUE(nginx.ok()) << nginx.error();
            // The service's log is cleared so its emptiness below refers only to this fetch.
            service_.log().clear();
            auto answer = fetch_once(Request(nginx.url() + "/VELMOR"));
            ASSERT_FALSE(answer.ok()) << bad.name;
            EXPECT_NE(answer.error().find("SSL"), std::string::npos) << bad.name << ": " << answer.error();
            EXPECT_TRUE(nginx.requests().empty()) << bad.name;
            EXPECT_TRUE(service_.log().all().empty()) << bad.name;
        }
    }
}

TEST_F(Tls, SpeaksHttp1AndHttp2) {
    ScopedEnv env{{"SSL_CERT_FILE", ca_.ca_file().string()}};
    for (bool http2 : {false, true}) {
        Nginx nginx(front(ca_.server(), http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        // Two redirects plus the final answer give the three request lines, each expected to start
        // with the protocol in use.
        service_.knobs().set("files.base.redirects", "2");
        auto answer = fetch_once(Request(nginx.url() + "/VELMOR"));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer->status, 200);
        const auto lines = nginx.requests(3);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) EXPECT_TRUE(line.starts_with(http2 ? "HTTP/2.0 " : "HTTP/1.1 ")) << line;
    }
}

TEST(RefusedRedirect, OnlyHttpsMayFollowHttps) {
    struct Case {
        const char *first, *to;
        bool refused;
    } cases[] = {
        {"https://a.test/x", "http://a.test/y", true},  {"HTTPS://a.test/x", "HTTP://b.test/", true},
        {"https://a.test/x", "ftp://a.test/y", true},   {"https://a.test/x", "https://b.test/", false},
        {"http://a.test/x", "http://b.test/", false},   {"http://a.test/x", "https://b.test/", false},
        {"https://a.test/x", "HTTPS://b.test/", false},
    };
    for (const auto& c : cases) {
        auto refusal = refused_redirect(c.first, c.to);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.first << " -> " << c.to;
        if (refusal) {
            EXPECT_EQ(*refusal, std::string("refused to follow a redirect from https to ") +
                                    (c.to[0] == 'f' ? "ftp" : "http") + ": " + c.to);
        }
    }
}

// curl follows a downgrade nowhere: not at the first hop, not after some
// https hops, not through a relative target that names another scheme.
// A plain http start may still go anywhere over http.
TEST_F(Tls, FollowsRedirectsFromHttpsToHttpsOnly) {
    ScopedEnv env{{"SSL_CERT_FILE", ca_.ca_file().string()}};
    const std::string plain = service_.file_url() + "/VELMOR";
    // /down sends straight to plain http, /hop reaches it after one https hop, and /scheme gives a
    // relative target naming http. /up stays on https.
    const std::string extra = "        location = /down { return 302 " + plain +
                              "; }\n"
                              "        location = /hop { return 301 /down; }\n"
                              "        location = /scheme { return 302 http:/VELMOR; }\n"
                              "        location = /up { return 302 /VELMOR; }\n";
    for (bool http2 : {false, true}) {
        Nginx nginx(front(ca_.server(), http2, extra));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        for (const char* path : {"/down", "/hop", "/scheme"}) {
            service_.log().clear();
            auto answer = fetch_once(Request(nginx.url() + path));
            ASSERT_FALSE(answer.ok()) << path;
            // Each refusal quotes the resolved target, which begins with "http:".
            EXPECT_TRUE(answer.error().starts_with("refused to follow a redirect from https to http: http:"))
                << path << ": " << answer.error();
            // The plain service never sees a request from a refused downgrade.
            EXPECT_TRUE(service_.log().all().empty()) << path;
        }
        auto up = fetch_once(Request(nginx.url() + "/up"));
        ASSERT_TRUE(up.ok()) << up.error();
        EXPECT_EQ(up->status, 200);
    }
    // Starting on plain http, three redirects over http are all followed.
    service_.knobs().set("files.base.redirects", "3");
    auto http = fetch_once(Request(plain));
    ASSERT_TRUE(http.ok()) << http.error();
    EXPECT_EQ(http->status, 200);
}

// Through an https proxy the tunnel's "200 Connection established" is never
// taken for the server's head: the sink and the answer see the server's own.
TEST_F(Tls, TheProxysConnectAnswerIsNotTheServers) {
    test_support::ConnectProxy proxy;
    ASSERT_TRUE(proxy.ok());
    // Only the lowercase proxy variable is left set, and no host is exempted, so the fetch goes
    // through this proxy.
    ScopedEnv env{{"SSL_CERT_FILE", ca_.ca_file().string()}, {"https_proxy", proxy.url()}};
    env.unset("HTTPS_PROXY");
    env.unset("no_proxy");
    env.unset("NO_PROXY");
    Nginx nginx(front(ca_.server()));
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    struct FirstHead : Sink {
        long status = -1;
        // Records the status of the head the sink is handed; the test expects the service's 404,
        // not the proxy's 200.
        bool head(const Head& h) override {
            status = h.status;
            return false;
        }
        bool body(const char*, std::size_t) override { return true; }
    };
    // A 404 from the service makes its head easy to tell apart from the tunnel's 200.
    service_.knobs().set("files.base.status", "404");
    FirstHead sink;
    auto answer = perform_once(Request(nginx.url() + "/VELMOR"), sink);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(sink.status, 404);
    EXPECT_EQ(answer->status, 404);
    // One tunnel and one request at nginx show that the fetch went through the proxy exactly once.
    EXPECT_EQ(proxy.tunnels().size(), 1u);
    EXPECT_EQ(nginx.requests(1).size(), 1u);
}

}  // namespace
}  // namespace velmor::net

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/client.h"
#include "net/connection_cache.h"
#include "test_support/nginx.h"
#include "test_support/trusted_ca.h"

namespace velmor::net {
namespace {

// nginx ends every connection after its answer, so each request connects
// anew; the answer says whether that connection resumed a TLS session ("r")
// or made a full handshake ("."). Over TLS 1.3 and HTTP/1.1: libcurl 7.88
// leaves a TLS 1.2 session, or one of an HTTP/2 connection, unresumable once
// it has closed that connection, its own program too.
TEST(ConnectionCache, HandlesResumeTheTlsSessionOfAnEarlierOne) {
    test_support::TrustedCa trusted;
    ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
    test_support::TempDir root;
    test_support::NginxSite site = test_support::NginxSite::folder(root.path());
    site.tls = trusted.ca.server();
    site.extra =
        "        ssl_protocols TLSv1.2 TLSv1.3;\n        keepalive_timeout 0;\n"
        "        location = /reused { return 200 \"$ssl_session_reused\"; }\n";
    test_support::Nginx nginx(site);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    ConnectionCache cache;
    std::vector<std::string> reused;
    for (int i = 0; i < 3; ++i) {
        Request request(nginx.url() + "/reused");
        request.connections = &cache;
        auto answer = fetch_once(request);
        ASSERT_TRUE(answer.ok()) << answer.error();
        reused.push_back(answer->body);
    }
    EXPECT_EQ(reused, (std::vector<std::string>{".", "r", "r"}));
}

}  // namespace
}  // namespace velmor::net

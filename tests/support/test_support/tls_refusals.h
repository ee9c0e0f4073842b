#pragma once
// The shape every role's TLS tests share: a certificate that must be refused
// is refused before any request is sent, whichever HTTP version the server
// offers; and a redirect from the role's https address down to plain http.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "test_support/nginx.h"
#include "test_support/test_ca.h"

namespace test_support {

// What one attempt of a role gave: its error text, or nothing on success.
using Attempt = std::function<std::optional<std::string>(const std::string& base_url)>;

// For each refused certificate of `ca` on an nginx in front of `upstream`,
// over HTTP/1.1 and HTTP/2: `attempt` against the nginx's address fails with
// a TLS error, nginx answers no request and `upstream_requests` (what the
// service behind saw) stays where it was.
inline void expect_bad_certificates_refused(const TestCa& ca, const std::string& upstream, const Attempt& attempt,
                                            const std::function<std::size_t()>& upstream_requests) {
    for (const auto& bad : ca.refused()) {
        for (bool http2 : {false, true}) {
            const std::string name = std::string(bad.name) + (http2 ? " over HTTP/2" : " over HTTP/1.1");
            Nginx nginx(NginxSite::tls_front(upstream, bad.files, http2));
            ASSERT_TRUE(nginx.ok()) << nginx.error();
            const std::size_t before = upstream_requests();
            const auto error = attempt(nginx.url());
            ASSERT_TRUE(error.has_value()) << name << ": taken";
            EXPECT_NE(error->find("SSL"), std::string::npos) << name << ": " << *error;
            EXPECT_TRUE(nginx.requests().empty()) << name;
            EXPECT_EQ(upstream_requests(), before) << name;
        }
    }
}

// An nginx over TLS in front of `upstream` whose `path` (exactly, query and
// all ignored) redirects to `plain_url` instead.
inline NginxSite downgrading_front(const std::string& upstream, const CertFiles& cert, const std::string& path,
                                   const std::string& plain_url, bool http2 = false) {
    auto site = NginxSite::tls_front(upstream, cert, http2);
    site.extra = "        location = " + path + " { return 302 " + plain_url + "; }\n";
    return site;
}

inline const char* const kDowngradeRefused = "refused to follow a redirect from https to http: ";

}  // namespace test_support

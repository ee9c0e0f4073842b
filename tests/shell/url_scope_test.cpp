/*
 * Checks case by case which URLs UrlOpenScope::allows accepts: the web, mailto and tel links
 * listed as true pass, while other schemes, a leading blank, an upper-case scheme and empty or
 * incomplete links are refused.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/app_context.h"

TEST(UrlOpenScope, AllowsWebMailAndPhoneLinksOnly) {
    velmor::app::UrlOpenScope scope;
    // The cases below need a scope that was set up, so the test stops here with its error text.
    ASSERT_TRUE(scope.ok()) << scope.error();
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://example.org/forum/board", true},
        {"http://127.0.0.1:47802/news", true},
        {"https://a.b", true},
        {"mailto:support", true},
        {"tel:0049301234", true},
        {"file:///etc/passwd", false},
        {"https:///x", false},
        {"https://", false},
        {"https://a", false},  // the scope wants something after the first word
        {"mailto:", false},
        {"tel:+49", false},
        {"javascript:alert(1)", false},
        {"ftp://host/file", false},
        {" https://example.org/", false},
        {"HTTPS://example.org/", false},
    };
    // Streaming the URL names the failing case.
    for (const auto& [url, allowed] : cases) EXPECT_EQ(scope.allows(url), allowed) << url;
}

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "appinfo/app_context.h"

TEST(UrlOpenScope, AllowsWebMailAndPhoneLinksOnly) {
    velmor::appinfo::UrlOpenScope scope;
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
        // A word character is a Unicode letter, mark, digit or connector.
        {"https://ëxample.org/news", true},
        {"http://例え.jp/", true},
        {"https://пример.рф", true},
        {"https://\u0301x.org", true},  // a combining mark first
        {"https://٣٣.example", true},   // Arabic-Indic digits
        {"https://_private.example", true},
        {"mailto:jürgen@example.org", true},
        {"tel:٠١٢٣", true},
        {"https://€uro.example", false},  // a currency sign is no word character
        {"https://\u00a0x.org", false},   // nor a no-break space
        {"https://-x.org", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(scope.allows(url), allowed) << url;
}

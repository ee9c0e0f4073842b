/*
 * Checks the configuration lookups. The document embedded at build time must equal the file at
 * VELMOR_SERVICE_CONFIG_PATH, and get_config_value must return its values. Missing, non-string or
 * unparsable entries end the process with exit code 101 and a fixed message. The shared reader
 * must also refuse deeply nested or NUL-cut documents and name control characters found in values.
 */
#include <gtest/gtest.h>

#include "test_support/hostile_json.h"
#include "test_support/temp_dir.h"
#include "velmorlib/config.h"
#include "velmorlib/config_reader.h"

namespace {

using velmorlib::get_config_value;
namespace config = velmorlib::config;

TEST(Config, EmbedsTheBuildInputUnchanged) {
    EXPECT_EQ(config::embedded_document(), test_support::read_file(VELMOR_SERVICE_CONFIG_PATH));
}

TEST(Config, ValuesOfTheDefaultDocument) {
    const auto document = config::parse_document(test_support::read_file(VELMOR_SERVICE_CONFIG_PATH));
    // The expected URLs belong to one particular document, so a build with another document skips
    // this test instead of failing.
    if (document.value("COOKIE_DOMAIN", "") != "http://127.0.0.1:47801") GTEST_SKIP() << "built with another document";
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"COOKIE_DOMAIN", "http://127.0.0.1:47801"},
        {"LOGIN_ACTION_URL", "http://127.0.0.1:47801/login"},
        {"GET_USER_NO_URL", "http://127.0.0.1:47801/launcher"},
        {"HASH_FILE_URL", "http://127.0.0.1:47802/gameserver/hash-file.json"},
        {"FILE_SERVER_URL", "http://127.0.0.1:47803/VELMOR"},
        {"SERVER_LIST_URL", "http://127.0.0.1:47802/gameserver/serverlist.json?lang=ger&sort=3"},
    };
    for (const auto& c : cases) EXPECT_EQ(get_config_value(c.key), c.value) << c.key;
}

TEST(ConfigDeathTest, FatalTexts) {
    // Each death test runs in a child process, and its regex must match stderr. Lookup is
    // case-sensitive, as the lowercase key that also exits shows.
    EXPECT_EXIT(get_config_value("NO_SUCH_KEY"), testing::ExitedWithCode(101),
                "^NO_SUCH_KEY must be set in config\\.json\n$");
    EXPECT_EXIT(get_config_value("cookie_domain"), testing::ExitedWithCode(101), "^cookie_domain must be set");
    const auto doc = config::parse_document(R"({"NUMBER": 5, "NULL": null, "TEXT": "t"})");
    EXPECT_EQ(config::value_of(doc, "TEXT"), "t");
    // Only string values count: a number or null is treated as unset.
    EXPECT_EXIT(config::value_of(doc, "NUMBER"), testing::ExitedWithCode(101), "^NUMBER must be set in config\\.json");
    EXPECT_EXIT(config::value_of(doc, "NULL"), testing::ExitedWithCode(101), "^NULL must be set in config\\.json");
    EXPECT_EXIT(config::parse_document("{\"A\": "), testing::ExitedWithCode(101), "^Failed to parse config: .+");
}

// The reader that the build's check shares: a document nested past the bound
// or cut by a NUL byte does not parse, whatever follows.
TEST(ConfigReader, RefusesDeepDocumentsAndNulBytes) {
    const std::string shipped = test_support::read_file(VELMOR_SERVICE_CONFIG_PATH);
    const auto in_document = [](const std::string& value) { return R"({"FILE_SERVER_URL":)" + value + "}"; };
    // hostile_documents places each deep or NUL-carrying shape as the FILE_SERVER_URL value, and
    // each one names the fault its error text must contain.
    for (const auto& doc : test_support::hostile_documents(in_document, shipped)) {
        auto r = config::read_document(doc.text);
        ASSERT_FALSE(r) << doc.shape;
        EXPECT_EQ(r.error().substr(0, 24), "Failed to parse config: ") << r.error();
        EXPECT_NE(r.error().find(doc.fault), std::string::npos) << r.error();
    }
}

TEST(ConfigReader, AControlCharacterInAValueIsNamed) {
    const struct {
        std::string value;
        std::string error;  // empty: taken
    } cases[] = {
        {"http://127.0.0.1:47803/VELMOR", ""},
        {"http://h/\xc3\xa9t\xc3\xa9", ""},
        {std::string("http://h") + '\0' + "/VELMOR",
         "FILE_SERVER_URL in config.json holds the control character U+0000 at byte 9 of its value"},
        {"http://h/\n", "FILE_SERVER_URL in config.json holds the control character U+000A at byte 10 of its value"},
        {"\x1f", "FILE_SERVER_URL in config.json holds the control character U+001F at byte 1 of its value"},
        {"http://h/\x7f", "FILE_SERVER_URL in config.json holds the control character U+007F at byte 10 of its value"},
    };
    for (const auto& c : cases) {
        auto r = config::plain_text("FILE_SERVER_URL", c.value);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.value;
    }
}

}  // namespace

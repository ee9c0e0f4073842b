#include <gtest/gtest.h>

#include "test_support/temp_dir.h"
#include "velmorlib/config.h"

namespace {

using velmorlib::get_config_value;
namespace config = velmorlib::config;

TEST(Config, EmbedsTheBuildInputUnchanged) {
    EXPECT_EQ(config::embedded_document(), test_support::read_file(VELMOR_SERVICE_CONFIG_PATH));
}

TEST(Config, ValuesOfTheDefaultDocument) {
    const auto document = config::parse_document(test_support::read_file(VELMOR_SERVICE_CONFIG_PATH));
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
    EXPECT_EXIT(get_config_value("NO_SUCH_KEY"), testing::ExitedWithCode(101),
                "^NO_SUCH_KEY must be set in config\\.json\n$");
    EXPECT_EXIT(get_config_value("cookie_domain"), testing::ExitedWithCode(101), "^cookie_domain must be set");
    const auto doc = config::parse_document(R"({"NUMBER": 5, "NULL": null, "TEXT": "t"})");
    EXPECT_EQ(config::value_of(doc, "TEXT"), "t");
    EXPECT_EXIT(config::value_of(doc, "NUMBER"), testing::ExitedWithCode(101), "^NUMBER must be set in config\\.json");
    EXPECT_EXIT(config::value_of(doc, "NULL"), testing::ExitedWithCode(101), "^NULL must be set in config\\.json");
    EXPECT_EXIT(config::parse_document("{\"A\": "), testing::ExitedWithCode(101), "^Failed to parse config: .+");
}

}  // namespace

// A settings file cut short or filled with rubbish: every operation that
// reads or saves it answers a clear text and the file keeps its bytes, so
// nothing the player had in it is lost to a rewrite.
#include <gtest/gtest.h>

#include "settings/settings_commands.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace velmor::faults {
namespace {

using gamefiles::testing::TempDir;
using gamefiles::testing::read_all;

TEST(HostileSettingsFile, EveryOperationAnswersClearlyAndNothingIsLost) {
    const std::string unreadable = "Failed to load config: ";
    const struct {
        const char* name;
        std::string bytes;
        std::string error;  // what every reader answers
    } cases[] = {
        {"cut in a key", "[game]\npath=/games/velmor\nla", unreadable + "2:3 expecting \"=, :\" but found EOF."},
        {"cut in the section", "[gam", unreadable + "0:5 expecting \"]\" but found EOF."},
        {"binary", std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12), unreadable + "stream did not contain valid UTF-8"},
        {"not UTF-8", "[game]\npath=/g\xff\xfe\nlang=GER\n", unreadable + "stream did not contain valid UTF-8"},
        {"no section", "path=/games\nlang=GER\n", "Game section not found in config"},
        {"long line, no language", "[game]\npath=/" + std::string(2 << 20, 'x'), "Game language not found in config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.write("work/src/velmor_config.ini", c.bytes);
        settings::SearchFolders folders{dir.path() / "work", std::nullopt, {}};
        // The check, the downloads and the launch read it through load_config.
        auto cfg = settings::load_config(folders);
        ASSERT_FALSE(cfg.ok());
        EXPECT_EQ(cfg.error(), c.error);
        auto path = settings::get_game_path_from_config(folders);
        auto lang = settings::get_language_from_config(folders);
        EXPECT_EQ(path.ok() ? "ok" : path.error(), c.error);
        EXPECT_EQ(lang.ok() ? "ok" : lang.error(), c.error);
        EXPECT_EQ(read_all(file), c.bytes) << "a reader never rewrites the file";
        auto saved = settings::save_language_to_config(folders, "FRA");
        if (c.error.rfind(unreadable, 0) == 0) {
            // A file that does not parse is refused, not replaced.
            EXPECT_EQ(saved.ok() ? "ok" : saved.error(), c.error);
            EXPECT_EQ(read_all(file), c.bytes);
        } else {
            // One that parses gets the key and keeps what it held.
            ASSERT_TRUE(saved.ok()) << saved.error();
            EXPECT_NE(read_all(file).find(c.bytes.substr(0, c.bytes.find('\n'))), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velmor::faults

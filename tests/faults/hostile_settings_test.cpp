// A settings file cut short or filled with rubbish: every operation that
// reads or saves it answers a clear text and the file keeps its bytes, so
// nothing the player had in it is lost to a rewrite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "settings/settings_commands.h"
#include "settings/settings_file.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::faults {
namespace {

using gamefiles::testing::read_all;
using gamefiles::testing::TempDir;

TEST(HostileSettingsFile, EveryOperationAnswersClearlyAndNothingIsLost) {
    const std::string unreadable = "Failed to load config: ";
    const struct {
        const char* name;
        std::string bytes;
        std::string error;  // what every reader answers
    } cases[] = {
        {"cut in a key", "[game]\npath=/games/velmor\nla", unreadable + "2:3 expecting \"=, :\" but found EOF."},
        {"cut in the section", "[gam", unreadable + "0:5 expecting \"]\" but found EOF."},
        {"binary", std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12),
         unreadable + "stream did not contain valid UTF-8"},
        {"not UTF-8", "[game]\npath=/g\xff\xfe\nlang=GER\n", unreadable + "stream did not contain valid UTF-8"},
        {"no section", "path=/games\nlang=GER\n", "Game section not found in config"},
        {"long line, no language", "[game]\npath=/" + std::string(1 << 19, 'x'), "Game language not found in config"},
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

// A FIFO or a device in the settings file's place: the synchronous commands
// run on the main thread, so a read that waited for a writer (or never met
// the end of /dev/zero) would freeze the window. Each is refused at once.
TEST(HostileSettingsFile, SpecialFilesAreRefusedWithoutWaiting) {
    const std::string refused = "Failed to load config: not a regular file";
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
    } cases[] = {
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"a link to /dev/null", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "work/src/velmor_config.ini";
        std::filesystem::create_directories(file.parent_path());
        c.plant(file);
        settings::SearchFolders folders{dir.path() / "work", std::nullopt, {}};
        auto cfg = settings::load_config(folders);
        EXPECT_EQ(cfg.ok() ? "ok" : cfg.error(), refused);
        auto path = settings::get_game_path_from_config(folders);
        EXPECT_EQ(path.ok() ? "ok" : path.error(), refused);
        auto lang = settings::get_language_from_config(folders);
        EXPECT_EQ(lang.ok() ? "ok" : lang.error(), refused);
        auto saved = settings::save_language_to_config(folders, "FRA");
        EXPECT_EQ(saved.ok() ? "ok" : saved.error(), refused);
        saved = settings::save_game_path_to_config(folders, "/games");
        EXPECT_EQ(saved.ok() ? "ok" : saved.error(), refused);
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << "it was replaced";
    }
}

}  // namespace
}  // namespace velmor::faults

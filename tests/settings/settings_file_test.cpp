/*
 * Tests how the settings file is located, read, created and saved, each time in a fresh temporary
 * Tree. find_config_file looks for src/velmor_config.ini under the working folder, then under its
 * parent, then under the executable's folder. load_config reads the file and requires a game
 * section holding both path and lang. Only the game-path read creates the default file when none
 * is found. Saves need an existing file, and a failed write leaves the old content with nothing
 * beside it. A directory, an oversized file or an endless file in the config's place is refused,
 * and nothing on disk changes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "settings/settings_commands.h"
#include "settings/settings_file.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;
using velmor::settings::SearchFolders;

// The default file's exact bytes, 25 in all, as the first game-path read writes them.
const std::string kDefault = "[game]\r\npath=\r\nlang=GER\r\n";

// A tree root/work (the working folder) and root/bin (the executable's).
struct Tree {
    // root is declared first because the paths below are built from it, and members initialize in
    // declaration order.
    TempDir root;
    fs::path work = root / "parent/work";
    fs::path parent = root / "parent";
    fs::path bin = root / "bin";
    Tree() {
        fs::create_directories(work);
        fs::create_directories(bin);
    }
    // The third SearchFolders member is left empty in every test here.
    SearchFolders folders() const { return {work, bin, {}}; }
    fs::path config(const fs::path& folder) const { return folder / "src/velmor_config.ini"; }
};

TEST(SettingsSearch, TakesTheFirstOfWorkingParentAndExecutableFolder) {
    struct Case {
        bool in_work, in_parent, in_bin;
        const char* expect;  // "work", "parent", "bin" or "" for nothing
    };
    // The first folder in search order that holds the file wins, even when later folders hold one
    // too. The parent is searched between work and bin.
    const Case cases[] = {
        {true, true, true, "work"},  {false, true, true, "parent"}, {false, false, true, "bin"},
        {true, false, true, "work"}, {false, false, false, ""},
    };
    for (const auto& c : cases) {
        Tree t;
        if (c.in_work) write_file(t.config(t.work), kDefault);
        if (c.in_parent) write_file(t.config(t.parent), kDefault);
        if (c.in_bin) write_file(t.config(t.bin), kDefault);
        auto found = velmor::settings::find_config_file(t.folders());
        const std::string expect = c.expect;
        if (expect.empty()) {
            EXPECT_FALSE(found.has_value());
        } else {
            // Maps the case's name back to the folder whose config path is expected.
            const fs::path want = expect == "work" ? t.work : expect == "parent" ? t.parent : t.bin;
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, t.config(want));
        }
    }
}

TEST(SettingsSearch, EndsAtTheRootAndWithoutAWorkingFolder) {
    Tree t;
    write_file(t.config(t.bin), kDefault);
    // From "/" there is no higher folder to search, so the lookup must end there. The check runs
    // only when the real root holds no config that it could find.
    if (!fs::exists("/src/velmor_config.ini")) {
        EXPECT_FALSE(velmor::settings::find_config_file({fs::path("/"), t.bin, {}}).has_value());
    }
    // With no working folder nothing is found, not even the file in bin. With a working folder,
    // bin is reached after work and parent come up empty. Without an executable folder, that file
    // stays out of reach.
    EXPECT_FALSE(velmor::settings::find_config_file({std::nullopt, t.bin, {}}).has_value());
    EXPECT_TRUE(velmor::settings::find_config_file({t.work, t.bin, {}}).has_value());
    EXPECT_FALSE(velmor::settings::find_config_file({t.work, std::nullopt, {}}).has_value());
}

TEST(SettingsSearch, AFolderOfThatNameIsFoundAndFailsToRead) {
    Tree t;
    fs::create_directories(t.config(t.work));
    // A directory at the config path counts as found. Reading it fails with the system's error
    // text, and a save fails at its load step with the same message.
    EXPECT_EQ(velmor::settings::find_config_file(t.folders()), t.config(t.work));
    auto settings = velmor::settings::load_config(t.folders());
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), "Failed to load config: Is a directory");
    auto saved = velmor::settings::save_game_path_to_config(t.folders(), "/x");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Failed to load config: Is a directory");
}

TEST(LoadConfig, ErrorTexts) {
    struct Case {
        const char* file;  // nullptr: no file
        const char* expect;
    };
    const Case cases[] = {
        {nullptr, "Config file not found"},
        {"[other]\npath=x\n", "Game section not found in config"},
        {"[game]\nlang=GER\n", "Game path not found in config"},
        {"[game]\npath=/games\n", "Game language not found in config"},
        {"[game]\npath=/games\n  ;x\n", "Failed to load config: 2:3 doesn't support inline comment"},
        {"[game\n", "Failed to load config: 1:1 expecting \"]\" but found EOF."},
    };
    for (const auto& c : cases) {
        Tree t;
        if (c.file) write_file(t.config(t.work), c.file);
        auto settings = velmor::settings::load_config(t.folders());
        ASSERT_FALSE(settings.ok()) << c.expect;
        EXPECT_EQ(settings.error(), c.expect);
    }
}

// The settings commands run on the window's thread: a file far beyond any
// settings file is refused before a byte of it is read, by the reader and by
// the saves alike, and it stays as it was.
TEST(LoadConfig, AFileAboveOneMebibyteIsRefusedUnread) {
    // The limit is 1048576 bytes. A file of exactly that size loads, one byte more is refused, and
    // a refused save leaves the file size as it was.
    constexpr std::uintmax_t kMiB = 1 << 20;
    const std::string head = "[game]\npath=/games\nlang=GER\n;";
    const struct {
        const char* name;
        std::uintmax_t size;
        bool refused;
    } cases[] = {
        {"exactly 1 MiB", kMiB, false},
        {"one byte more", kMiB + 1, true},
        {"256 MiB", 256 * kMiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const fs::path file = t.config(t.work);
        // The rest is one comment line of zero bytes, held sparse on disk.
        write_file(file, head);
        // resize_file pads the file with zero bytes up to the case's size.
        fs::resize_file(file, c.size);
        auto settings = velmor::settings::load_config(t.folders());
        auto saved = velmor::settings::save_language_to_config(t.folders(), "FRA");
        if (!c.refused) {
            ASSERT_TRUE(settings.ok()) << settings.error();
            EXPECT_EQ(settings->language, "GER");
            continue;
        }
        ASSERT_FALSE(settings.ok());
        EXPECT_EQ(settings.error(), "Failed to load config: the file is too large");
        EXPECT_EQ(saved.ok() ? "saved" : saved.error(), "Failed to load config: the file is too large");
        EXPECT_EQ(fs::file_size(file), c.size);
    }
}

// A file whose metadata gives size 0 but which never ends: read up to the
// limit and a byte, then refused like a file that says how large it is.
TEST(LoadConfig, AProcFileInItsPlaceIsReadNoFurtherThanTheLimit) {
    Tree t;
    const fs::path file = t.config(t.work);
    fs::create_directories(file.parent_path());
    // A file under /proc reports size 0 yet keeps yielding data when read, so only the read limit
    // can stop it. The symlink stays in place after the refused save.
    fs::create_symlink("/proc/self/pagemap", file);
    auto settings = velmor::settings::load_config(t.folders());
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), "Failed to load config: the file is too large");
    auto saved = velmor::settings::save_language_to_config(t.folders(), "FRA");
    EXPECT_EQ(saved.ok() ? "saved" : saved.error(), "Failed to load config: the file is too large");
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST(LoadConfig, ReadsFolderAndLanguage) {
    Tree t;
    // Only the parent holds the file here. Key order does not matter, and each doubled backslash
    // reads back as one.
    write_file(t.config(t.parent), "[game]\r\nlang=FRA\r\npath=C:\\\\Program Files\\\\Velmor\r\n");
    auto settings = velmor::settings::load_config(t.folders());
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->game_folder, fs::path("C:\\Program Files\\Velmor"));
    EXPECT_EQ(settings->language, "FRA");
}

TEST(SettingsCommands, FirstReadCreatesTheDefaultFile) {
    Tree t;
    const auto f = t.folders();
    // Reading the language never creates the file, and not even src is made.
    auto lang = velmor::settings::get_language_from_config(f);
    ASSERT_FALSE(lang.ok());
    EXPECT_EQ(lang.error(), "Config file not found");
    EXPECT_FALSE(fs::exists(t.work / "src"));

    // Reading the game path creates src and the default file under the working folder and answers
    // its empty path. Later reads see that file.
    auto path = velmor::settings::get_game_path_from_config(f);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, "");
    EXPECT_EQ(read_file(t.config(t.work)), kDefault);
    EXPECT_EQ(read_file(t.config(t.work)).size(), 25u);

    path = velmor::settings::get_game_path_from_config(f);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, "");
    lang = velmor::settings::get_language_from_config(f);
    ASSERT_TRUE(lang.ok());
    EXPECT_EQ(*lang, "GER");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.work / "src"), fs::directory_iterator()), 1);
}

TEST(SettingsCommands, ADamagedFileIsReportedNotReplaced) {
    Tree t;
    const std::string damaged = "[game]\npath=/games\n";
    write_file(t.config(t.work), damaged);
    // The file parses but lacks lang, which fails the game-path read as well. The file is left
    // byte for byte as it was and is not replaced by the default.
    auto path = velmor::settings::get_game_path_from_config(t.folders());
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "Game language not found in config");
    EXPECT_EQ(read_file(t.config(t.work)), damaged);
}

TEST(SettingsCommands, SavesWriteTheKeyLast) {
    Tree t;
    const auto f = t.folders();
    ASSERT_TRUE(velmor::settings::get_game_path_from_config(f).ok());

    // Saving lang to its current position leaves the layout unchanged. Saving path then moves path
    // below lang, and its backslashes are written doubled.
    ASSERT_TRUE(velmor::settings::save_language_to_config(f, "FRA").ok());
    EXPECT_EQ(read_file(t.config(t.work)), "[game]\r\npath=\r\nlang=FRA\r\n");

    ASSERT_TRUE(velmor::settings::save_game_path_to_config(f, "C:\\Program Files\\Velmor").ok());
    EXPECT_EQ(read_file(t.config(t.work)), "[game]\r\nlang=FRA\r\npath=C:\\\\Program Files\\\\Velmor\r\n");
    auto path = velmor::settings::get_game_path_from_config(f);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, "C:\\Program Files\\Velmor");

    // Other sections and keys survive a save.
    write_file(t.config(t.work), "; mine\nextra = 1\n[game]\npath = \" /g \"\nlang=EUR\n[keep]\nk=v\n");
    ASSERT_TRUE(velmor::settings::save_language_to_config(f, "RUS").ok());
    // The comment and the spaces around '=' are dropped. The value with a leading space is written
    // quoted, and sections are separated by blank lines. The nameless section's key and the keep
    // section survive.
    EXPECT_EQ(read_file(t.config(t.work)),
              "extra=1\r\n\r\n[game]\r\npath=\" /g \"\r\nlang=RUS\r\n\r\n[keep]\r\nk=v\r\n");
    auto settings = velmor::settings::load_config(f);
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->game_folder, fs::path(" /g "));
}

TEST(SettingsCommands, SavesNeedAnExistingFile) {
    Tree t;
    // Neither save creates a file or even the src folder. Only the game-path read does.
    auto st = velmor::settings::save_game_path_to_config(t.folders(), "/games");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "Config file not found");
    st = velmor::settings::save_language_to_config(t.folders(), "GER");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "Config file not found");
    EXPECT_FALSE(fs::exists(t.work / "src"));
}

TEST(SettingsCommands, AFailedSaveKeepsTheOldFile) {
    Tree t;
    write_file(t.config(t.work), kDefault);
    const fs::path file = t.config(t.work);
    // A file-size limit below the new content makes the write fail midway.
    auto r = run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A 16-byte file-size limit is below the new content. With SIGXFSZ ignored, the oversized
        // write fails with "File too large" instead of killing the child.
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto st = velmor::settings::save_game_path_to_config(t.folders(), "/a/rather/long/game/folder");
        return st.ok() ? std::string("saved") : st.error();
    });
    EXPECT_EQ(r.output, "Failed to write config: File too large");
    EXPECT_EQ(read_file(file), kDefault);
    // Only the config remains in src, so a failed save leaves nothing else behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace

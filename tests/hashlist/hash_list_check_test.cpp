// A list generated here, served as the server's hash list, must leave the
// game-folder check nothing to fetch for the same folder.
#include <gtest/gtest.h>

#include <atomic>

#include "gamefiles/folder_check.h"
#include "gamefiles/hash_list_generator.h"
#include "hash_list_fixture.h"
#include "service.h"

namespace {

using hashlist_test::RecordingTarget;
using hashlist_test::TempFolder;
namespace fs = std::filesystem;

TEST(GeneratedHashList, CheckFindsNothingToUpdate) {
    TempFolder game, state;
    game.write("Binaries/ZOLM.exe", std::string(200000, 'b'));
    game.write("Binaries/empty.dat", "");
    game.write("Q7Game/CookedPC/Maps/Town.upk", "town");
    game.write("Q7Game/Localization/\xc3\x84rger/DE.int", "umlaut folder");
    for (int i = 0; i < 120; ++i) game.write("Data/" + std::to_string(i % 7) + "/" + std::to_string(i) + ".dat",
                                               std::string(static_cast<std::size_t>(i), 'x'));
    fs::create_symlink("../Data/3/10.dat", game.path() / "Binaries/linked.dat");
    game.write("Q7Game/Logs/launch.log", "excluded");
    game.write("Launcher.exe", "excluded");

    velmor::testservice::TestService service;
    ASSERT_TRUE(service.start().ok());
    RecordingTarget generation_events;
    auto generated = velmor::gamefiles::generate_hash_file(game.path(), service.file_url() + "/VELMOR",
                                                           generation_events);
    ASSERT_TRUE(generated.ok()) << generated.error();
    service.knobs().set("web.hash_list_file", (game.path() / "hash-file.json").string());

    velmor::gamefiles::CheckOptions options;
    options.hash_file_url = service.web_url() + "/gameserver/hash-file.json";
    options.game_folder = [&]() -> core::Result<fs::path> { return game.path(); };
    options.cache_file = state.path() / "file_cache.json";
    std::atomic<std::uint64_t> hashed{0};
    options.hashed_files = &hashed;
    RecordingTarget check_events;
    auto to_update = velmor::gamefiles::get_files_to_update(options, check_events);
    ASSERT_TRUE(to_update.ok()) << to_update.error();
    EXPECT_TRUE(to_update->empty()) << to_update->front().path;
    // Every listed file was really compared, none vouched for by a cache.
    EXPECT_EQ(hashed.load(), generation_events.events().size());
    EXPECT_EQ(hashed.load(), 125u);
}

}  // namespace

// Hash lists that try to reach outside the game folder or to make the
// launcher write without bound: every entry either fails the check with a
// clear text or is refused by the download; nothing is ever written outside
// the game folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::faults {
namespace {

using gamefiles::testing::RecordingTarget;
using gamefiles::testing::Service;
using gamefiles::testing::TempDir;
namespace fs = std::filesystem;

// SHA-256 of "evil", the bytes every hostile entry points at.
constexpr const char* kEvilSha = "b5c1fb2efc6d6b4674c2fdcc48ce01b43a3b7c03763c0c3355de0099ee0f8c73";

// Every file below `root` that does not lie in its folder "game".
std::vector<std::string> outside_the_game(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        if (!e.is_directory() && rel.rfind("game/", 0) != 0 && rel != "file_cache.json") out.push_back(rel);
    }
    return out;
}

TEST(HostileHashList, NothingIsWrittenOutsideTheGameFolder) {
    TempDir root, served;
    served.write("evil.txt", "evil");
    Service service(served.path());
    const fs::path game = root.path() / "game";
    fs::create_directories(game);
    auto file = [&](const std::string& path, const std::string& size) {
        return "{\"path\":" + core::json(path).dump() + ",\"hash\":\"" + kEvilSha + "\",\"size\":" + size +
               ",\"url\":\"" + service.file_server_url() + "/evil.txt\"}";
    };
    const std::string outside = (root.path() / "outside.txt").string();
    // The check counts each entry as out of date (the lenient reading gives
    // non-objects an empty path); the download then answers `outcome`.
    const struct {
        const char* name;
        std::string entry;
        std::string outcome;  // "ok" or the rejection text
    } cases[] = {
        {"parent", file("../outside.txt", "4"), "Invalid file path: ../outside.txt"},
        {"parent inside", file("a/../../outside.txt", "4"), "Invalid file path: a/../../outside.txt"},
        {"absolute", file(outside, "4"), "Invalid file path: " + outside},
        {"backslash", file("..\\outside.txt", "4"), "Invalid file path: ..\\outside.txt"},
        {"drive", file("C:/outside.txt", "4"), "Invalid file path: C:/outside.txt"},
        {"empty", file("", "4"), "Invalid file path: "},
        {"largest size", file("huge.bin", "18446744073709551615"), "ok"},
        // Read as size 0, so the body is past it from its first byte.
        {"size beyond 64 bits", file("huge2.bin", "1e300"),
         "File is larger than its listed size of 0 bytes: huge2.bin"},
        {"negative size", file("neg.bin", "-4"), "File is larger than its listed size of 0 bytes: neg.bin"},
        {"number", "42", "Invalid file path: "},
        {"text", "\"../outside.txt\"", "Invalid file path: "},
        {"null", "null", "Invalid file path: "},
        {"array", "[\"../outside.txt\", 4]", "Invalid file path: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.set_hash_list("{\"files\":[" + c.entry + "]}");
        gamefiles::CheckOptions check;
        check.hash_file_url = service.hash_list_url();
        check.game_folder = [&]() -> core::Result<fs::path> { return game; };
        check.cache_file = root.path() / "file_cache.json";
        RecordingTarget events;
        auto files = gamefiles::get_files_to_update(check, events);
        ASSERT_TRUE(files.ok()) << files.error();
        ASSERT_EQ(files->size(), 1u);
        downloads::DownloadOptions o;
        o.game_folder = check.game_folder;
        std::atomic<bool> running{false};
        auto r = downloads::download_all_files(events, *files, service.hash_list_url(), o, running);
        EXPECT_EQ(r.ok() ? "ok" : r.error(), c.outcome);
        EXPECT_EQ(outside_the_game(root.path()), std::vector<std::string>{});
    }
    // What was fetched landed inside, under its own name.
    EXPECT_EQ(gamefiles::testing::read_all(game / "huge.bin"), "evil");
    EXPECT_FALSE(fs::exists(game / "huge2.bin"));
    EXPECT_FALSE(fs::exists(game / "neg.bin"));
}

}  // namespace
}  // namespace velmor::faults

// A player who moved part of the game folder to another disk and linked it
// back: the check follows the links, and a download lands where they lead.
// The program mounts a tmpfs in a private mount namespace of its own where
// the system permits it, so the link crosses file systems; elsewhere the
// linked folder is a plain folder beside the game folder.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

namespace fs = std::filesystem;
using testing::RecordingTarget;
using testing::Service;
using testing::sha_of;
using testing::TempDir;

// The other disk, set up by main before any thread starts.
fs::path g_other_disk;
bool g_mounted = false;

dev_t device_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_dev;
}

TEST(LinkedFolder, CheckFollowsAndDownloadLandsThere) {
    TempDir dir, served;
    const fs::path game = dir.path() / "game";
    const fs::path moved = g_other_disk / "CookedPC";
    fs::create_directories(game / "Q7Game");
    fs::create_directories(game / "Binaries");
    fs::create_directories(moved);
    fs::create_directory_symlink(moved, game / "Q7Game/CookedPC");
    std::ofstream(g_other_disk / "big.dat") << "old bytes";
    fs::create_symlink(g_other_disk / "big.dat", game / "Binaries/big.dat");
    if (g_mounted) {
        EXPECT_NE(device_of(moved), device_of(game));
    }

    Service service(served.path());
    std::vector<FileInfo> list;
    auto add = [&](const std::string& path, const std::string& content) {
        served.write(path, content);
        list.push_back({path, sha_of(content), content.size(), service.file_server_url() + "/" + path});
    };
    add("Q7Game/CookedPC/kept.upk", "already there");
    add("Q7Game/CookedPC/new.upk", "fetched into the linked folder");
    add("Q7Game/CookedPC/sub/deeper.upk", "in a folder made there");
    add("Binaries/big.dat", "new bytes through the linked file");
    std::ofstream(moved / "kept.upk") << "already there";
    service.set_hash_list(core::json{{"files", to_json(list)}}.dump());

    CheckOptions check;
    check.hash_file_url = service.hash_list_url();
    check.game_folder = [&]() -> core::Result<fs::path> { return game; };
    check.cache_file = dir.path() / "file_cache.json";
    RecordingTarget events;
    auto stale = get_files_to_update(check, events);
    ASSERT_TRUE(stale.ok()) << stale.error();
    std::vector<std::string> paths;
    for (const auto& f : *stale) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Q7Game/CookedPC/new.upk", "Q7Game/CookedPC/sub/deeper.upk",
                                               "Binaries/big.dat"}));

    downloads::DownloadOptions options;
    options.game_folder = check.game_folder;
    std::atomic<bool> running{false};
    auto r = downloads::download_all_files(events, *stale, service.hash_list_url(), options, running);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(testing::read_all(moved / "new.upk"), "fetched into the linked folder");
    EXPECT_EQ(testing::read_all(moved / "sub/deeper.upk"), "in a folder made there");
    EXPECT_EQ(testing::read_all(g_other_disk / "big.dat"), "new bytes through the linked file");
    EXPECT_TRUE(fs::is_symlink(game / "Q7Game/CookedPC"));
    EXPECT_TRUE(fs::is_symlink(game / "Binaries/big.dat"));
    EXPECT_TRUE(testing::temporary_files(g_other_disk).empty());

    auto again = get_files_to_update(check, events);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(again->empty());
}

}  // namespace
}  // namespace velmor::gamefiles

int main(int argc, char** argv) {
    using velmor::gamefiles::g_mounted;
    using velmor::gamefiles::g_other_disk;
    std::string folder = (std::filesystem::temp_directory_path() / "velmor-other-disk-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    g_other_disk = folder;
    // Mounts made in the private namespace vanish with the process.
    g_mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m") == 0;
    if (!g_mounted) std::fprintf(stderr, "no private tmpfs here: the linked folder stays on the same file system\n");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(g_other_disk, ec);
    if (g_mounted) ::umount2(folder.c_str(), MNT_DETACH);
    ::rmdir(folder.c_str());
    return rc;
}

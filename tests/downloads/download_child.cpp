// Runs one download run in its own process, so a test can kill it mid-file:
//   download_child GAME_FOLDER HASH_LIST_URL PATH HASH SIZE URL
#include <atomic>
#include <cstdio>
#include <string>

#include "downloads/file_download.h"
#include "test_support/recording_target.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    using namespace velmor;
    using namespace velmor::downloads;
    std::filesystem::path game = argv[1];
    DownloadOptions options;
    options.game_folder = [game]() -> core::Result<std::filesystem::path> { return game; };
    test_support::NullTarget window;
    std::atomic<bool> running{false};
    auto r = download_all_files(window, {gamefiles::FileInfo{argv[3], argv[4], std::stoull(argv[5]), argv[6]}}, argv[2],
                                options, running);
    return r.ok() ? 0 : 1;
}

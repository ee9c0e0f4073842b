// Runs one download run in its own process, so a test can kill it mid-file,
// or hold its files to a size:
//   download_child GAME_FOLDER HASH_LIST_URL PATH HASH SIZE URL [FILE_SIZE_BOUND]
// With the bound, a write past it fails with "File too large", and the run's
// outcome ("written" or its error text) is the one line on standard error.
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "downloads/file_download.h"
#include "test_support/recording_target.h"

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) return 2;
    using namespace velmor;
    using namespace velmor::downloads;
    if (argc == 8) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bound = std::stoull(argv[7]);
        const rlimit limit{bound, bound};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    }
    std::filesystem::path game = argv[1];
    DownloadOptions options;
    options.game_folder = [game]() -> core::Result<std::filesystem::path> { return game; };
    test_support::NullTarget window;
    std::atomic<bool> running{false};
    auto r = download_all_files(window, {gamefiles::FileInfo{argv[3], argv[4], std::stoull(argv[5]), argv[6]}}, argv[2],
                                options, running);
    if (argc == 8) std::fprintf(stderr, "%s\n", r.ok() ? "written" : r.error().c_str());
    return r.ok() ? 0 : 1;
}

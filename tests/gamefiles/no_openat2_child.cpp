// Runs a check of a game folder and the downloads it asks for, or the
// generation of a folder's hash list, and prints what each answered,
// optionally under a seccomp filter that answers openat2 with ENOSYS as
// kernels before 5.6 and some container profiles do:
//   no_openat2_child filtered|plain check GAME_FOLDER HASH_LIST_URL CACHE_FILE OUT_FILE
//   no_openat2_child filtered|plain generate GAME_FOLDER OUT_FILE
// Lines written to OUT_FILE (standard output carries the launcher's own):
// "openat2: {how a probe fared}", then for a check "stale: {path}" per listed
// entry, "{path}: {ok or error}" per download, "stale after: {path}" per entry
// a second check still lists; for a generation "generate: {the answer}".
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <seccomp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "hashlist/hash_list_generator.h"
#include "test_support/recording_target.h"

namespace {

bool answer_enosys_for_openat2() {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) return false;
    const bool ok = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0 && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

std::string probe_openat2() {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd < 0) return std::strerror(errno);
    ::close(static_cast<int>(fd));
    return "ok";
}

void generate(const std::filesystem::path& game, std::ofstream& out) {
    test_support::NullTarget window;
    auto answer = velmor::hashlist::generate_hash_file(game, "http://127.0.0.1:1/VELMOR", window);
    out << "generate: " << (answer ? *answer : answer.error()) << '\n';
}

void check_and_download(const std::filesystem::path& game, const char* hash_list_url, const char* cache_file,
                        std::ofstream& out) {
    using namespace velmor;
    const auto folder = [game]() -> core::Result<std::filesystem::path> { return game; };
    gamefiles::CheckOptions check;
    check.hash_file_url = hash_list_url;
    check.game_folder = folder;
    check.cache_file = std::filesystem::path(cache_file);
    test_support::NullTarget window;
    auto stale = gamefiles::get_files_to_update(check, window);
    if (!stale) {
        out << "check: " << stale.error() << '\n';
        return;
    }
    for (const auto& f : *stale) out << "stale: " << f.path << '\n';

    downloads::DownloadOptions options;
    options.game_folder = folder;
    for (const auto& f : *stale) {
        auto r = downloads::update_file(window, downloads::DownloadInputs{f, 1, 1, f.size, 0, 1, 1}, options);
        out << f.path << ": " << (r ? "ok" : r.error()) << '\n';
    }
    auto after = gamefiles::get_files_to_update(check, window);
    if (!after) {
        out << "check after: " << after.error() << '\n';
        return;
    }
    for (const auto& f : *after) out << "stale after: " << f.path << '\n';
}

int run(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1], action = argv[2];
    if (!(action == "check" && argc == 7) && !(action == "generate" && argc == 5)) return 2;
    // Before any thread starts, so that the pool's workers inherit it.
    if (mode == "filtered" && !answer_enosys_for_openat2()) return 3;
    std::ofstream out(argv[argc - 1]);
    out << "openat2: " << probe_openat2() << '\n';
    if (action == "generate") {
        generate(argv[3], out);
    } else {
        check_and_download(argv[3], argv[4], argv[5], out);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
}

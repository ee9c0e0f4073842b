// Timing runs for bench/check.sh and bench/download.sh (not a test). The
// benchmarks serve the files from a web server of their own, so that neither
// side waits on a server that shares this process.
//   gamefiles_bench check HASH_LIST_URL GAME_DIR CACHE_FILE [steady]
//     one folder check against the hash list at HASH_LIST_URL; prints
//     "seconds S". With "steady", an unmeasured check without cache comes
//     first, so the measured one runs on a pool, hashing library and
//     processors already at work, as a rate measured over seconds does.
//   gamefiles_bench download SERVE_DIR BASE_URL GAME_DIR CURL_DIR
//     every file of SERVE_DIR (served as BASE_URL/<its path>, with the hash
//     list at BASE_URL.json) fetched by download_all_files into GAME_DIR and
//     by one curl invocation into CURL_DIR; prints "ours S curl S bytes B".
//     Over https both trust the authority that SSL_CERT_FILE names.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "downloads/file_download.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/folder_check.h"
#include "test_support/recording_target.h"

namespace {

using namespace velmor;
using Clock = std::chrono::steady_clock;

using NoWindow = test_support::NullTarget;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int check(const char* hash_list_url, const char* game, const char* cache, bool steady) {
    gamefiles::CheckOptions o;
    o.hash_file_url = hash_list_url;
    std::filesystem::path folder = game;
    o.game_folder = [folder]() -> core::Result<std::filesystem::path> { return folder; };
    o.cache_file = std::filesystem::path(cache);
    NoWindow window;
    if (steady) {
        if (!gamefiles::get_files_to_update(o, window)) return 1;
        std::filesystem::remove(cache);
    }
    auto start = Clock::now();
    auto r = gamefiles::get_files_to_update(o, window);
    double s = since(start);
    if (!r) {
        std::fprintf(stderr, "check failed: %s\n", r.error().c_str());
        return 1;
    }
    std::printf("seconds %.4f files_to_update %zu\n", s, r->size());
    return 0;
}

int download(const char* serve, const std::string& base_url, const char* game, const char* curl_dir) {
    std::vector<gamefiles::FileInfo> files;
    std::string curl_config;
    std::uint64_t bytes = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(serve)) {
        if (!e.is_regular_file()) continue;
        std::string rel = std::filesystem::relative(e.path(), serve).generic_string();
        std::string url = base_url + "/" + rel;
        files.push_back({rel, *gamefiles::calculate_file_hash(e.path()), e.file_size(), url});
        bytes += e.file_size();
        curl_config += "url = \"" + url + "\"\noutput = \"" + std::string(curl_dir) + "/" + rel + "\"\n";
    }
    std::ofstream(std::string(curl_dir) + ".cfg") << curl_config;
    std::ofstream(std::string(serve) + ".json") << core::json{{"files", gamefiles::to_json(files)}}.dump();
    downloads::DownloadOptions o;
    std::filesystem::path folder = game;
    o.game_folder = [folder]() -> core::Result<std::filesystem::path> { return folder; };
    NoWindow window;
    std::atomic<bool> running{false};
    std::fflush(stdout);
    int saved = dup(1);
    std::freopen("/dev/null", "w", stdout);  // the per-file lines are not under test
    auto start = Clock::now();
    auto r = downloads::download_all_files(window, files, base_url + ".json", o, running);
    double ours = since(start);
    std::fflush(stdout);
    dup2(saved, 1);
    if (!r) {
        std::fprintf(stderr, "download failed: %s\n", r.error().c_str());
        return 1;
    }
    std::string cmd = "curl -s --fail --noproxy '*' --create-dirs";
    // Over TLS curl trusts what we trust, the authority SSL_CERT_FILE names.
    if (const char* ca = std::getenv("SSL_CERT_FILE")) cmd += " --cacert '" + std::string(ca) + "'";
    cmd += " -K '" + std::string(curl_dir) + ".cfg'";
    start = Clock::now();
    int rc = std::system(cmd.c_str());
    double curl = since(start);
    if (rc != 0) return 1;
    std::printf("ours %.4f curl %.4f bytes %llu\n", ours, curl, static_cast<unsigned long long>(bytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 5) return check(argv[2], argv[3], argv[4], false);
    if (mode == "check" && argc == 6 && std::string(argv[5]) == "steady") return check(argv[2], argv[3], argv[4], true);
    if (mode == "download" && argc == 6) return download(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(
        stderr,
        "usage: gamefiles_bench check HASH_LIST_URL GAME CACHE [steady] | download SERVE BASE_URL GAME CURL_DIR\n");
    return 2;
}

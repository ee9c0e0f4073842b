// A list generated here, served as the server's hash list, must leave the
// game-folder check nothing to fetch for the same folder, and must bring every
// file it names to a fresh folder through the download.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "hashlist/hash_list_generator.h"
#include "service.h"
#include "test_support/nginx.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::RecordingTarget;
using test_support::TempDir;
namespace fs = std::filesystem;

// The generated list is served back through the web.hash_list_file knob. The check must then find
// nothing to update and must hash all 125 files: 4 named files, 120 data files and one link. The
// log and the root launcher are excluded.
TEST(GeneratedHashList, CheckFindsNothingToUpdate) {
    TempDir game, state;
    game.write("Binaries/ZOLM.exe", std::string(200000, 'b'));
    game.write("Binaries/empty.dat", "");
    game.write("Q7Game/CookedPC/Maps/Town.upk", "town");
    // A folder name made of non-ASCII bytes must survive generation and comparison.
    game.write("Q7Game/Localization/\xc3\x84rger/DE.int", "umlaut folder");
    // Spreads 120 files of sizes 0 to 119 over 7 subfolders, by i % 7.
    for (int i = 0; i < 120; ++i)
        game.write("Data/" + std::to_string(i % 7) + "/" + std::to_string(i) + ".dat",
                   std::string(static_cast<std::size_t>(i), 'x'));
    // The link is resolved from Binaries, so it points at Data/3/10.dat, which is ten 'x' bytes.
    fs::create_symlink("../Data/3/10.dat", game.path() / "Binaries/linked.dat");
    game.write("Q7Game/Logs/launch.log", "excluded");
    game.write("Launcher.exe", "excluded");

    velmor::testservice::TestService service;
    ASSERT_TRUE(service.start().ok());
    RecordingTarget generation_events;
    auto generated = velmor::hashlist::generate_hash_file(game.path(), service.file_url() + "/VELMOR",
                                                          generation_events);
    ASSERT_TRUE(generated.ok()) << generated.error();
    service.knobs().set("web.hash_list_file", (game.path() / "hash-file.json").string());

    velmor::gamefiles::CheckOptions options;
    options.hash_file_url = service.web_url() + "/gameserver/hash-file.json";
    // The folder is given through a callback that returns a Result rather than a plain path.
    options.game_folder = [&]() -> core::Result<fs::path> { return game.path(); };
    // The cache file is in a separate, fresh folder, so no earlier hashes can be reused.
    options.cache_file = state.path() / "file_cache.json";
    std::atomic<std::uint64_t> hashed{0};
    options.hashed_files = &hashed;
    RecordingTarget check_events;
    auto to_update = velmor::gamefiles::get_files_to_update(options, check_events);
    ASSERT_TRUE(to_update.ok()) << to_update.error();
    // front() is streamed only when the expectation fails, which means only when the list is not
    // empty.
    EXPECT_TRUE(to_update->empty()) << to_update->front().path;
    // Every listed file was really compared, none vouched for by a cache.
    EXPECT_EQ(hashed.load(), generation_events.events().size());
    EXPECT_EQ(hashed.load(), 125u);
}

// Names with spaces, '#', '?', '%', '+', '&', '=', ';' and non-ASCII bytes must be written into
// URLs the download can fetch, and each one must arrive with its own content.
TEST(GeneratedHashList, DownloadsNamesThatAreNoPlainAddress) {
    TempDir game, fresh;
    const std::vector<std::string> names = {"Data/with space.dat",  "Data/hash#mark.dat",
                                            "Data/question?.dat",   "Data/d%41.dat",
                                            "Data/dA.dat",          "Data/100%.dat",
                                            "Data/Ãrger.dat",    "Data/æ¥æ¬/Ã©tÃ© #1?.dat",
                                            "Data/plus+and&=;.dat", "Data/tilde~_-.dat"};
    // Each file holds text built from its own name, so a file fetched from the wrong address shows
    // up as a content mismatch.
    for (const auto& name : names) game.write(name, "content of " + name);

    velmor::testservice::ServiceOptions served;
    served.game_files = game.path();
    velmor::testservice::TestService service(served);
    ASSERT_TRUE(service.start().ok());
    RecordingTarget events;
    auto generated = velmor::hashlist::generate_hash_file(game.path(), service.file_url() + "/VELMOR", events);
    ASSERT_TRUE(generated.ok()) << generated.error();
    // The knob must be set after generation, since the list file exists only then.
    service.knobs().set("web.hash_list_file", (game.path() / "hash-file.json").string());

    const auto doc = core::json::parse(game.read("hash-file.json"));
    std::vector<velmor::gamefiles::FileInfo> files;
    for (const auto& e : doc.at("files")) {
        files.push_back(*velmor::gamefiles::read_file_info(e));
        const std::string& url = files.back().url;
        // Each URL may hold only visible ASCII other than '#', and no '?', so these names must
        // appear in some other form in the address.
        EXPECT_TRUE(std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f && c != '#'; })) << url;
        EXPECT_EQ(url.find('?'), std::string::npos) << url;
    }
    // Every name must be listed, so no odd name was skipped.
    ASSERT_EQ(files.size(), names.size());
    velmor::downloads::DownloadOptions options;
    // The download writes into an empty folder, so every file must really be fetched.
    options.game_folder = [&]() -> core::Result<fs::path> { return fresh.path(); };
    std::atomic<bool> running{false};
    auto r = velmor::downloads::download_all_files(events, files, service.web_url() + "/gameserver/hash-file.json",
                                                   options, running);
    ASSERT_TRUE(r.ok()) << r.error();
    // fresh.read(name) must return exactly what game.write stored under the same name.
    for (const auto& name : names) EXPECT_EQ(fresh.read(name), "content of " + name) << name;
}

// The download takes the first "/files/" out of every address; a generated
// list still brings the files under a folder of that name, from nginx as from
// the test service.
TEST(GeneratedHashList, FilesUnderAFolderNamedFilesComeThrough) {
    // Holds four files reached through a folder named files, plus one file that is itself named
    // files.
    TempDir game;
    game.write("Data/files/f.dat", "under Data/files");
    // If "/files/" were dropped from the address of Data/files/f.dat, the result would point at
    // this file, and its different content would fail the comparison.
    game.write("Data/f.dat", "what a rewritten address of Data/files/f.dat would fetch");
    game.write("files/x.dat", "under files at the top");
    game.write("files/files/y.dat", "twice over");
    game.write("Other/files", "a file named files");

    test_support::Nginx nginx(game.path());
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    velmor::testservice::ServiceOptions served;
    served.game_files = game.path();
    velmor::testservice::TestService service(served);
    ASSERT_TRUE(service.start().ok());
    service.knobs().set("web.hash_list_file", (game.path() / "hash-file.json").string());
    // The same list and download are run against nginx and then against the test service, each
    // with its own file and hash-list address.
    struct Server {
        const char* name;
        std::string file_server_url;
        std::string hash_list_url;
    } servers[] = {
        {"nginx", nginx.url(), nginx.url() + "/hash-file.json"},
        {"test service", service.file_url() + "/VELMOR", service.web_url() + "/gameserver/hash-file.json"},
    };
    for (const auto& server : servers) {
        RecordingTarget events;
        // Regenerating overwrites hash-file.json at the top, which is excluded from the list, so
        // the count stays at 5.
        auto generated = velmor::hashlist::generate_hash_file(game.path(), server.file_server_url, events);
        ASSERT_TRUE(generated.ok()) << server.name << ": " << generated.error();
        const auto doc = core::json::parse(game.read("hash-file.json"));
        std::vector<velmor::gamefiles::FileInfo> files;
        for (const auto& e : doc.at("files")) files.push_back(*velmor::gamefiles::read_file_info(e));
        ASSERT_EQ(files.size(), 5u) << server.name;

        // A new empty folder for each server, so files from the nginx round cannot make the
        // test-service round pass.
        TempDir fresh;
        velmor::downloads::DownloadOptions options;
        options.game_folder = [&]() -> core::Result<fs::path> { return fresh.path(); };
        std::atomic<bool> running{false};
        auto r = velmor::downloads::download_all_files(events, files, server.hash_list_url, options, running);
        ASSERT_TRUE(r.ok()) << server.name << ": " << r.error();
        // Compares with the source file by path, which catches a file fetched from a rewritten
        // address.
        for (const auto& f : files) EXPECT_EQ(fresh.read(f.path), game.read(f.path)) << server.name << ": " << f.path;
    }
}

}  // namespace

// A hash list that names a file as the download names its temporary files:
// such a file would be swept away by the next run that downloads beside it,
// so the entry is refused on every run, with a text that says why, and is
// never written.
#include <gtest/gtest.h>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::downloads {
namespace {

namespace fs = std::filesystem;
namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using testing::sha_of;

TEST(TemporaryNameEntry, IsRefusedOnEveryRunAndNoListedFileIsLost) {
    testing::TempDir dir, served;
    testing::Service service(served.path());
    const fs::path game = dir.path() / "game";
    const auto folder = [&]() -> core::Result<fs::path> { return game; };
    auto serve = [&](const std::string& path, const std::string& content) {
        served.write(path, content);
        return FileInfo{path, sha_of(content), content.size(), service.file_server_url() + "/files/" + path};
    };
    const std::string reserved = "Data/.z.abcdefgh.velmor-part";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Beside a listed file that changes between the runs, so that each
        // run downloads into that folder.
        const std::vector<FileInfo> list = {serve("Data/other.dat", "other, version " + std::to_string(run)),
                                            serve(reserved, "a file of the list")};
        service.set_hash_list(core::json{{"files", gamefiles::to_json(list)}}.dump());

        gamefiles::CheckOptions check;
        check.hash_file_url = service.hash_list_url();
        check.game_folder = folder;
        check.cache_file = dir.path() / "file_cache.json";
        testing::RecordingTarget events;
        auto stale = gamefiles::get_files_to_update(check, events);
        ASSERT_TRUE(stale.ok()) << stale.error();
        std::vector<std::string> paths;
        for (const auto& f : *stale) paths.push_back(f.path);
        EXPECT_EQ(paths, (std::vector<std::string>{"Data/other.dat", reserved}));

        DownloadOptions options;
        options.game_folder = folder;
        std::atomic<bool> running{false};
        auto r = download_all_files(events, *stale, service.hash_list_url(), options, running);
        EXPECT_EQ(r.ok() ? "ok" : r.error(),
                  "Invalid file path: " + reserved + ": the download names its temporary files so");
        EXPECT_EQ(testing::read_all(game / "Data/other.dat"), "other, version " + std::to_string(run));
        EXPECT_FALSE(fs::exists(game / reserved));
    }
    std::vector<std::string> requested;
    for (auto& r : service->log().all())
        if (r.side == "files") requested.push_back(r.path);
    EXPECT_EQ(requested.size(), 2u);
}

}  // namespace
}  // namespace velmor::downloads

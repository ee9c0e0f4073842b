// A hash list that names a file as the download names its temporary files:
// such an entry is refused on every run, with a text that says why, and is
// never written; and a file of that name that the player already has is
// never swept away by a download beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::downloads {
namespace {

namespace fs = std::filesystem;
namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using testing::sha_of;

class TemporaryNameEntry : public ::testing::Test {
protected:
    // Served and listed, in this order, beside a listed file that changes
    // between the runs, so that each run downloads into that folder.
    std::vector<FileInfo> list(const std::string& other_content) {
        std::vector<FileInfo> files;
        for (const auto& [path, content] : {std::pair{kOther, other_content}, std::pair{kReserved, kReservedContent}}) {
            served.write(path, content);
            files.push_back({path, sha_of(content), content.size(), service.file_server_url() + "/files/" + path});
        }
        service.set_hash_list(core::json{{"files", gamefiles::to_json(files)}}.dump());
        return files;
    }
    // The paths the check finds out of date, and their entries.
    std::vector<FileInfo> stale(std::vector<std::string>& paths) {
        gamefiles::CheckOptions check;
        check.hash_file_url = service.hash_list_url();
        check.game_folder = folder;
        check.cache_file = dir.path() / "file_cache.json";
        auto files = gamefiles::get_files_to_update(check, events);
        if (!files) ADD_FAILURE() << files.error();
        for (const auto& f : files ? *files : std::vector<FileInfo>{}) paths.push_back(f.path);
        return files ? *files : std::vector<FileInfo>{};
    }
    DownloadOptions options() {
        DownloadOptions o;
        o.game_folder = folder;
        return o;
    }

    const std::string kOther = "Data/other.dat";
    const std::string kReserved = "Data/.z.abcdefgh.velmor-part";
    const std::string kReservedContent = "a file of the list";
    const std::string kRefused = "Invalid file path: " + kReserved + ": the download names its temporary files so";
    testing::TempDir dir, served;
    testing::Service service{served.path()};
    const fs::path game = dir.path() / "game";
    const std::function<core::Result<fs::path>()> folder = [this]() -> core::Result<fs::path> { return game; };
    testing::RecordingTarget events;
    std::atomic<bool> running{false};
};

TEST_F(TemporaryNameEntry, IsRefusedOnEveryRunAndNoListedFileIsLost) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        list("other, version " + std::to_string(run));
        std::vector<std::string> paths;
        const auto files = stale(paths);
        EXPECT_EQ(paths, (std::vector<std::string>{kOther, kReserved}));
        auto r = download_all_files(events, files, service.hash_list_url(), options(), running);
        EXPECT_EQ(r.ok() ? "ok" : r.error(), kRefused);
        EXPECT_EQ(testing::read_all(game / kOther), "other, version " + std::to_string(run));
        EXPECT_FALSE(fs::exists(game / kReserved));
    }
    std::vector<std::string> requested;
    for (auto& r : service->log().all())
        if (r.side == "files") requested.push_back(r.path);
    EXPECT_EQ(requested.size(), 2u);
}

// The player already has the file: the downloads into its folder leave it
// be, also those of the run that then refuses its entry. Only a run that has
// read the hash list sweeps leftovers, as only it can tell one from a listed
// file.
TEST_F(TemporaryNameEntry, AListedFileOfThePatternOutlivesDownloadsBesideIt) {
    const std::string leftover = "Data/.other.dat.k3x9q0zz.velmor-part";
    struct Case {
        const char* way;
        bool list_readable;
        bool whole_run;
        bool leftover_swept;
    } cases[] = {
        {"a run", true, true, true},
        {"a run without the hash list", false, true, false},
        {"update_file", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const std::string other_content = std::string("other, fetched by ") + c.way;
        list(other_content);
        service->knobs().unset("web.hash_list.mode");
        dir.write("game/" + kReserved, kReservedContent);
        dir.write("game/" + leftover, "left by a killed run");
        std::vector<std::string> paths;
        const auto files = stale(paths);
        ASSERT_EQ(paths, (std::vector<std::string>{kOther, kReserved}));

        if (!c.list_readable) service->knobs().set("web.hash_list.mode", "not_json");
        if (c.whole_run) {
            auto r = download_all_files(events, files, service.hash_list_url(), options(), running);
            EXPECT_EQ(r.ok() ? "done" : r.error(), kRefused);
        } else {
            auto r = update_file(events, DownloadInputs{files[0], 1, 1, 0, 0, 2, 1}, options());
            EXPECT_TRUE(r.ok()) << r.error();
        }
        EXPECT_EQ(testing::read_all(game / kOther), other_content);
        EXPECT_EQ(testing::read_all(game / kReserved), kReservedContent);
        EXPECT_EQ(fs::exists(game / leftover), !c.leftover_swept);
    }
}

}  // namespace
}  // namespace velmor::downloads

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "gamefiles/file_cache.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

using testing::kAbcSha;
using testing::RecordingTarget;
using testing::Service;
using testing::TempDir;

core::json entry(const std::string& path, const std::string& hash, std::uint64_t size) {
    return to_json(FileInfo{path, hash, size, "http://files/" + path});
}

std::string doc_of(const core::json& files) { return core::json{{"files", files}}.dump(); }

class FolderCheck : public ::testing::Test {
protected:
    CheckOptions options() {
        CheckOptions o;
        o.hash_file_url = service.hash_list_url();
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return game; };
        o.cache_file = cache;
        o.hashed_files = &hashed;
        return o;
    }
    std::vector<FileInfo> run_ok(RecordingTarget& events) {
        auto r = get_files_to_update(options(), events);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? *r : std::vector<FileInfo>{};
    }

    TempDir dir;
    std::filesystem::path game = dir.path() / "game";
    std::filesystem::path cache = dir.path() / "file_cache.json";
    std::atomic<std::uint64_t> hashed{0};
    Service service;
};

TEST_F(FolderCheck, ProgressEventsEveryHundredthAndTheLast) {
    std::filesystem::create_directories(game);
    struct Case {
        std::uint64_t n;
        std::vector<std::uint64_t> counts;
    } cases[] = {{0, {}}, {99, {99}}, {100, {100}}, {250, {100, 200, 250}}};
    for (const auto& c : cases) {
        core::json files = core::json::array();
        for (std::uint64_t i = 0; i < c.n; ++i) files.push_back(entry("f" + std::to_string(i), kAbcSha, 3));
        service.set_hash_list(doc_of(files));
        RecordingTarget events;
        auto answer = run_ok(events);
        EXPECT_EQ(answer.size(), c.n);
        std::vector<std::uint64_t> counts;
        for (auto& p : events.named("file_check_progress")) counts.push_back(p["current_count"].get<std::uint64_t>());
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, c.counts) << c.n;
        auto all = events.events();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().first, "file_check_completed");
        const auto& done = all.back().second;
        EXPECT_EQ(done["total_files"], c.n);
        EXPECT_EQ(done["files_to_update"], c.n);
        EXPECT_EQ(done["total_size"], 3 * c.n);
        if (c.n == 0) EXPECT_TRUE(done["average_time_per_file_ms"].is_null());
        else EXPECT_TRUE(done["average_time_per_file_ms"].is_number_float());
        if (c.n == 250) {
            for (auto& p : events.named("file_check_progress"))
                if (p["current_count"] == 250) {
                    EXPECT_EQ(p["progress"].dump(), "100.0");
                }
        }
        EXPECT_TRUE(std::filesystem::exists(cache));
    }
}

TEST_F(FolderCheck, MixedEntriesGiveTheOrderedAnswer) {
    dir.write("game/ok.dat", "abc");
    dir.write("game/dir/sub/ok2.dat", "abc");
    dir.write("game/size.dat", "abcd");
    dir.write("game/changed.dat", "xyz");
    dir.write("game/upper.dat", "abc");
    dir.write("outside.dat", "abc");
    std::filesystem::create_symlink(dir.path() / "outside.dat", game / "link.dat");
    std::filesystem::create_symlink("ok.dat", game / "inner-link.dat");
    std::string upper = kAbcSha;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(ch));
    core::json files = core::json::array({
        entry("ok.dat", kAbcSha, 3),
        entry("missing.dat", kAbcSha, 3),
        entry("size.dat", kAbcSha, 3),
        entry("dir/sub/ok2.dat", kAbcSha, 3),
        entry("changed.dat", kAbcSha, 3),
        entry("upper.dat", upper, 3),
        entry("../outside.dat", kAbcSha, 3),
        entry(dir.path().string() + "/outside.dat", kAbcSha, 3),
        entry("dir\\sub\\ok2.dat", kAbcSha, 3),
        entry("C:ok.dat", kAbcSha, 3),
        entry("link.dat", kAbcSha, 3),
        entry("inner-link.dat", kAbcSha, 3),
        entry("", kAbcSha, 3),
        5,
    });
    service.set_hash_list(doc_of(files));
    RecordingTarget events;
    auto answer = run_ok(events);
    std::vector<std::string> paths;
    for (auto& f : answer) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"missing.dat", "size.dat", "changed.dat", "upper.dat", "../outside.dat",
                                               dir.path().string() + "/outside.dat", "dir\\sub\\ok2.dat", "C:ok.dat",
                                               "", ""}));
    EXPECT_EQ(answer[1], (FileInfo{"size.dat", kAbcSha, 3, "http://files/size.dat"}));
    EXPECT_EQ(answer.back(), FileInfo{});
    EXPECT_EQ(hashed.load(), 6u);  // ok, ok2, changed, upper, link (the player's, leading out), inner-link

    auto saved = load_file_cache(cache);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->count("missing.dat") + saved->count("size.dat"), 0u);
    EXPECT_EQ(saved->at("upper.dat").hash, kAbcSha);
    EXPECT_EQ(saved->at("ok.dat").hash, kAbcSha);
    EXPECT_EQ(saved->size(), 6u);
    EXPECT_EQ(events.events().back().second["total_size"], 27u);  // nine of size 3, the non-object 0
}

TEST_F(FolderCheck, CacheVouchesForUnchangedFilesUntilCleared) {
    dir.write("game/a.dat", "abc");
    dir.write("game/b/c.dat", "abc");
    service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b/c.dat", kAbcSha, 3)})));
    RecordingTarget first;
    EXPECT_TRUE(run_ok(first).empty());
    EXPECT_EQ(hashed.exchange(0), 2u);

    RecordingTarget second;
    EXPECT_TRUE(run_ok(second).empty());
    EXPECT_EQ(hashed.exchange(0), 0u);

    // Same size and restored time: the cache still vouches for the old content.
    auto a = game / "a.dat";
    struct stat before;
    ASSERT_EQ(::stat(a.c_str(), &before), 0);
    dir.write("game/a.dat", "xyz");
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
    RecordingTarget third;
    EXPECT_TRUE(run_ok(third).empty());

    ASSERT_TRUE(clear_cache(cache).ok());
    RecordingTarget fourth;
    auto answer = run_ok(fourth);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].path, "a.dat");
    EXPECT_EQ(hashed.load(), 2u);
}

TEST_F(FolderCheck, BadDocumentsAndSettingsEndTheCheck) {
    struct Case {
        const char* knob;
        const char* value;
        const char* error;  // nullptr: the JSON reader's text
    } cases[] = {
        {"web.hash_list", R"({"data":[]})", "Invalid server hash file format"},
        {"web.hash_list", R"({"files":{}})", "Invalid server hash file format"},
        {"web.hash_list", R"([{"files":[]}])", "Invalid server hash file format"},
        {"web.hash_list.mode", "json_error", "Invalid server hash file format"},
        {"web.hash_list.mode", "not_json", nullptr},
    };
    for (const auto& c : cases) {
        service->knobs().clear();
        service->knobs().set("web.hash_list.status", "404");
        service->knobs().set(c.knob, c.value);
        RecordingTarget events;
        auto r = get_files_to_update(options(), events);
        ASSERT_FALSE(r.ok()) << c.value;
        if (c.error) EXPECT_EQ(r.error(), c.error);
        else EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
        EXPECT_TRUE(events.events().empty());
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
    service->knobs().clear();
    service.set_hash_list(R"({"files":[]})");
    auto o = options();
    o.game_folder = []() -> core::Result<std::filesystem::path> { return core::err("Config file not found"); };
    RecordingTarget events;
    EXPECT_EQ(check_update_required(o, events).error(), "Config file not found");
    o.hash_file_url = "ftp://127.0.0.1/hash-file.json";
    EXPECT_FALSE(get_files_to_update(o, events).ok());
}

// A web server with compression on sends the list gzipped to a client that
// accepts it: the check asks for it so and reads the decoded list.
TEST_F(FolderCheck, HashListComesGzipped) {
    dir.write("game/a.dat", "abc");
    service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b.dat", kAbcSha, 3)})));
    service->knobs().set("web.hash_list.mode", "gzip");
    RecordingTarget events;
    auto answer = run_ok(events);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].path, "b.dat");
    auto log = service->log().all();
    ASSERT_FALSE(log.empty());
    auto accepted = log.back().headers.find("Accept-Encoding");
    ASSERT_NE(accepted, log.back().headers.end());
    EXPECT_NE(accepted->second.find("gzip"), std::string::npos) << accepted->second;
}

TEST_F(FolderCheck, KeepsHashListOrderOverManyEntries) {
    core::json files = core::json::array();
    std::vector<std::string> want;
    for (int i = 0; i < 10000; ++i) {
        std::string p = "d" + std::to_string(i % 37) + "/f" + std::to_string(i);
        if (i % 3 == 0) dir.write("game/" + p, "abc");
        else want.push_back(p);
        files.push_back(entry(p, kAbcSha, 3));
    }
    service.set_hash_list(doc_of(files));
    RecordingTarget events;
    auto answer = run_ok(events);
    std::vector<std::string> got;
    for (auto& f : answer) got.push_back(f.path);
    EXPECT_EQ(got, want);
    EXPECT_EQ(events.named("file_check_progress").size(), 100u);

    RecordingTarget again;
    EXPECT_TRUE(check_update_required(options(), again).value());
}

}  // namespace
}  // namespace velmor::gamefiles

/*
 * Drives get_files_to_update and check_update_required end to end against a served hash list and a
 * temporary game folder, then reads back the returned list, the recorded progress and completion
 * events, and the cache file. The FolderCheck fixture builds CheckOptions from its temp dir, its
 * Service, the cache path and an atomic counter that the check raises for each file it hashes, so
 * cases can tell hashing apart from cache hits. MidCheckTarget runs work at the first progress
 * event, which falls between the check's read of the cache and its save. FileStamp compares inode
 * and times to tell whether the cache file was rewritten.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>

#include "gamefiles/file_cache.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

using testing::kAbcSha;
using testing::read_all;
using testing::RecordingTarget;
using testing::Service;
using testing::TempDir;

core::json entry(const std::string& path, const std::string& hash, std::uint64_t size) {
    return to_json(FileInfo{path, hash, size, "http://files/" + path});
}

// Wraps an array as {"files": ...} and dumps it as text.
std::string doc_of(const core::json& files) { return core::json{{"files", files}}.dump(); }

class FolderCheck : public ::testing::Test {
protected:
    // Built fresh for each run. game_folder is a callback that returns the fixture's folder, and
    // hashed_files points at the fixture's counter, which therefore has to outlive the check.
    CheckOptions options() {
        CheckOptions o;
        o.hash_file_url = service.hash_list_url();
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return game; };
        o.cache_file = cache;
        o.hashed_files = &hashed;
        return o;
    }
    // A failed run fails the test and still yields an empty list, so the caller's later
    // expectations can run.
    std::vector<FileInfo> run_ok(RecordingTarget& events) {
        auto r = get_files_to_update(options(), events);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? *r : std::vector<FileInfo>{};
    }

    TempDir dir;
    std::filesystem::path game = dir.path() / "game";
    std::filesystem::path cache = dir.path() / "file_cache.json";
    // Tests reset it between runs with exchange(0) or assignment, so each run's hashing is counted
    // alone.
    std::atomic<std::uint64_t> hashed{0};
    Service service;
};

// Progress comes at every hundredth file and at the last: 250 entries give 100, 200 and 250, 99
// gives only 99, and 0 gives none. Counts are sorted so the outcome does not depend on the order
// in which events arrive.
TEST_F(FolderCheck, ProgressEventsEveryHundredthAndTheLast) {
    std::filesystem::create_directories(game);
    struct Case {
        std::uint64_t n;
        std::vector<std::uint64_t> counts;
    } cases[] = {{0, {}}, {99, {99}}, {100, {100}}, {250, {100, 200, 250}}};
    for (const auto& c : cases) {
        core::json files = core::json::array();
        // The folder stays empty, so every entry is missing and all n come back, with a total size
        // of 3 × n.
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
        // The completion event is the last one even when there are no entries.
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().first, "file_check_completed");
        const auto& done = all.back().second;
        EXPECT_EQ(done["total_files"], c.n);
        EXPECT_EQ(done["files_to_update"], c.n);
        EXPECT_EQ(done["total_size"], 3 * c.n);
        // With no files the average time is null instead of a division by zero; otherwise it is a
        // float.
        if (c.n == 0) EXPECT_TRUE(done["average_time_per_file_ms"].is_null());
        else EXPECT_TRUE(done["average_time_per_file_ms"].is_number_float());
        if (c.n == 250) {
            for (auto& p : events.named("file_check_progress"))
                if (p["current_count"] == 250) {
                    // The final progress dumps as the float 100.0, not as an integer.
                    EXPECT_EQ(p["progress"].dump(), "100.0");
                }
        }
        // Every run, the empty one included, leaves a cache file.
        EXPECT_TRUE(std::filesystem::exists(cache));
    }
}

// The list mixes a matching file, a missing one, a wrong size, changed content, an uppercase hash,
// paths that lead out of the folder or are not plain relative paths (.., absolute, backslashes, a
// drive prefix, empty), symlinks leading out of and within the folder, and a non-object. The
// answer keeps list order and holds only the entries that need updating.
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
    // a sha of "abc" in uppercase: the file's content matches, yet it is still listed for update,
    // and the cache stores the lowercase hash that was computed.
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
    // Both symlinks are followed and match, so neither is listed. The refused paths are listed
    // without any file being read, and the non-object entry adds the second empty path.
    EXPECT_EQ(paths, (std::vector<std::string>{"missing.dat", "size.dat", "changed.dat", "upper.dat", "../outside.dat",
                                               dir.path().string() + "/outside.dat", "dir\\sub\\ok2.dat", "C:ok.dat",
                                               "", ""}));
    // A size mismatch returns the entry exactly as listed, with its listed size and url.
    EXPECT_EQ(answer[1], (FileInfo{"size.dat", kAbcSha, 3, "http://files/size.dat"}));
    // The non-object 5 becomes a default FileInfo.
    EXPECT_EQ(answer.back(), FileInfo{});
    // size.dat is not hashed because its size already differs, and missing or refused paths are
    // never read.
    EXPECT_EQ(hashed.load(), 6u);  // ok, ok2, changed, upper, link (the player's, leading out), inner-link

    // Only files that were hashed get cache entries: six of them, with upper.dat stored under the
    // computed lowercase hash, and none for the missing file or the wrong size.
    auto saved = load_file_cache(cache);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->count("missing.dat") + saved->count("size.dat"), 0u);
    EXPECT_EQ(saved->at("upper.dat").hash, kAbcSha);
    EXPECT_EQ(saved->at("ok.dat").hash, kAbcSha);
    EXPECT_EQ(saved->size(), 6u);
    EXPECT_EQ(events.events().back().second["total_size"], 27u);  // nine of size 3, the non-object 0
}

// The first run hashes both files and the second hashes none. The third shows that the cache
// trusts size and modification time, not content: "xyz" with the time restored still passes. Only
// after clear_cache are both hashed again and a.dat found changed.
TEST_F(FolderCheck, CacheVouchesForUnchangedFilesUntilCleared) {
    dir.write("game/a.dat", "abc");
    dir.write("game/b/c.dat", "abc");
    service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b/c.dat", kAbcSha, 3)})));
    RecordingTarget first;
    EXPECT_TRUE(run_ok(first).empty());
    // exchange(0) reads the count and resets it in one step.
    EXPECT_EQ(hashed.exchange(0), 2u);

    RecordingTarget second;
    EXPECT_TRUE(run_ok(second).empty());
    EXPECT_EQ(hashed.exchange(0), 0u);

    // Same size and restored time: the cache still vouches for the old content.
    auto a = game / "a.dat";
    struct stat before;
    ASSERT_EQ(::stat(a.c_str(), &before), 0);
    dir.write("game/a.dat", "xyz");
    // The old access and modification times are written back, so only the content differs from
    // what the cache recorded.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
    RecordingTarget third;
    EXPECT_TRUE(run_ok(third).empty());

    ASSERT_TRUE(clear_cache(cache).ok());
    RecordingTarget fourth;
    auto answer = run_ok(fourth);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].path, "a.dat");
    // Both files are hashed again once the cache is cleared.
    EXPECT_EQ(hashed.load(), 2u);
}

// Runs `during` once, from the first progress event: after the check has
// read the cache and before it saves it.
class MidCheckTarget : public RecordingTarget {
public:
    // An empty function disables the hook.
    explicit MidCheckTarget(std::function<void()> during) : during_(std::move(during)) {}
    void emit(const std::string& event, const commands::json& payload) override {
        // call_once runs `during` a single time even when several progress events arrive, possibly
        // from different threads.
        if (event == "file_check_progress" && during_) std::call_once(once_, during_);
        RecordingTarget::emit(event, payload);
    }

private:
    std::function<void()> during_;
    std::once_flag once_;
};

// A rewrite in place changes mtime and ctime, and a replacement by rename changes the inode, so
// any save shows up as a different stamp.
struct FileStamp {
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return ino == o.ino && same(mtime, o.mtime) && same(ctime, o.ctime);
    }
};

FileStamp stamp_of(const std::filesystem::path& p) {
    struct stat st {};
    // A missing file yields the all-zero stamp, which differs from the stamp of any existing file.
    if (::stat(p.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim, st.st_ctim};
}

FileTime mtime_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Converted to the cache's FileTime: seconds, and nanoseconds as an unsigned 32-bit count.
    return {st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// A warm check that changes no entry leaves the cache file as it is; one that
// adds, changes or drops an entry, or finds the file missing, malformed or
// replaced since it was read, writes the map it holds, byte for byte as the
// writer gives it.
TEST_F(FolderCheck, TheCacheIsWrittenOnlyWhenWhatItHoldsChanged) {
    // Listing b.dat under this uppercase hash makes the check hash it again, but the entry it
    // records is unchanged, so the file must not be rewritten.
    const std::string upper = [] {
        std::string u = kAbcSha;
        for (auto& ch : u) ch = static_cast<char>(std::toupper(ch));
        return u;
    }();
    // The hash of "xyz", taken with the library's own function from a file outside the game
    // folder, is what the changed a.dat entry must hold.
    const std::string xyz_sha = [&] {
        auto p = dir.write("xyz.txt", "xyz");
        return calculate_file_hash(p).value();
    }();
    const auto a = game / "a.dat";
    // What the check writes: the map it read, with this case's change.
    using Expect = std::function<void(FileCache&)>;
    struct Case {
        const char* what;
        std::function<void()> before;  // after the first check, before the second
        std::function<void()> during;  // within the second check
        bool written;
        // Applied to the cache as it stands after `before`; the written file must equal the
        // writer's output for the result.
        Expect expect;  // nullptr: the same entries as the first check left
    } cases[] = {
        {"nothing changed", [] {}, nullptr, false, nullptr},
        {"a file hashed again to the same entry",
         [&] {
             service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b.dat", upper, 3)})));
         },
         nullptr, false, nullptr},
        {"a listed file gone from the folder", [&] { std::filesystem::remove(game / "b.dat"); }, nullptr, false,
         nullptr},
        {"an entry added",
         [&] {
             // c.dat is new, so it is hashed and the cache gains an entry with its own
             // modification time.
             dir.write("game/c.dat", "abc");
             service.set_hash_list(doc_of(core::json::array(
                 {entry("a.dat", kAbcSha, 3), entry("b.dat", kAbcSha, 3), entry("c.dat", kAbcSha, 3)})));
         },
         nullptr, true,
         [&](FileCache& m) {
             m.insert_or_assign("c.dat", CachedFileInfo{kAbcSha, mtime_of(game / "c.dat")});
         }},
        {"an entry changed", [&] { dir.write("game/a.dat", "xyz"); }, nullptr, true,
         [&](FileCache& m) {
             // Rewriting a.dat changes its time as well as its content, so its entry is replaced
             // with the xyz hash and the new time.
             m.insert_or_assign("a.dat", CachedFileInfo{xyz_sha, mtime_of(a)});
         }},
        {"an entry dropped (its file's time now lies before 1970)",
         [&] {
             // UTIME_OMIT keeps the access time, and the modification time moves to 100 seconds
             // before the epoch.
             timespec times[2] = {{0, UTIME_OMIT}, {-100, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
         },
         nullptr, true,
         [&](FileCache& m) {
             m.insert_or_assign("a.dat", CachedFileInfo{kAbcSha, {-100, 0}});
         }},
        {"the cache file missing", [&] { std::filesystem::remove(cache); }, nullptr, true, nullptr},
        {"the cache file malformed", [&] { dir.write("file_cache.json", "{} x"); }, nullptr, true, nullptr},
        {"the cache file cleared during the check", [] {}, [&] { ASSERT_TRUE(clear_cache(cache).ok()); }, true,
         [](FileCache&) {}},
        {"the cache file saved by another check meanwhile", [] {},
         [&] {
             ASSERT_TRUE(save_file_cache(cache, {{"other.dat", {kAbcSha, {1, 2}}}}).ok());
         },
         true, [](FileCache&) {}},
    };
    // Each case starts from a fresh folder and cache, filled by a first check of a.dat and b.dat.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(game);
        std::filesystem::remove(cache);
        dir.write("game/a.dat", "abc");
        dir.write("game/b.dat", "abc");
        service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b.dat", kAbcSha, 3)})));
        RecordingTarget first;
        run_ok(first);
        auto filled = load_file_cache(cache);
        ASSERT_TRUE(filled.ok()) << filled.error();

        c.before();
        // The stamp is taken after `before`, so a cache that `before` removed or spoiled does not
        // count as the check's own write.
        const FileStamp before = stamp_of(cache);
        FileCache expected;
        if (c.expect) {
            expected = load_file_cache(cache).value();
            c.expect(expected);
        }
        MidCheckTarget events(c.during);
        run_ok(events);
        // Progress must occur, or `during` would never have run.
        ASSERT_FALSE(events.named("file_check_progress").empty());

        if (!c.written) {
            EXPECT_TRUE(stamp_of(cache) == before) << "the cache file was written";
            continue;
        }
        EXPECT_FALSE(stamp_of(cache) == before) << "the cache file was not written";
        if (c.expect) {
            // Byte-for-byte comparison, so the check must save through the same writer with the
            // same ordering.
            EXPECT_EQ(read_all(cache), write_file_cache(expected));
        } else {
            auto saved = load_file_cache(cache);
            ASSERT_TRUE(saved.ok()) << saved.error();
            // For the cleared and the overwritten cases the edit is empty, so the file ends up
            // holding the map read before that change, replacing what the other writer left.
            EXPECT_EQ(*saved, *filled);
        }
    }
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::uint64_t status_kib(const std::string& field) {
    // Reads the line that starts with "field:"; stoull skips the leading spaces and stops at "
    // kB". A missing field fails the test and yields 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// A cache file larger than any cache is a malformed one, whatever it holds:
// it is not read, nor room made for what it states, and the check starts
// without it and leaves a well-formed cache that the next check uses.
TEST_F(FolderCheck, AnOversizedCacheIsMalformed) {
    // One byte over the limit, and 64 GiB (64 << 30).
    const std::uint64_t sizes[] = {kLargestCacheFile + 1, std::uint64_t{64} << 30};
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all(game);
        dir.write("game/a.dat", "abc");
        dir.write("game/b.dat", "abd");
        service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b.dat", kAbcSha, 3)})));
        {
            // Sparse: a few blocks on disk whatever the size.
            std::ofstream(cache, std::ios::trunc) << "{}";
            // Growing the file leaves "{}" followed by zero bytes.
            std::filesystem::resize_file(cache, size);
        }
        // Reset so the count covers this size's run alone.
        hashed = 0;
        // The peak measured from here: writing 5 to clear_refs sets it to
        // what the process holds now.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Baseline taken right after the peak was reset, so the high-water mark read later
        // reflects only the check.
        const std::uint64_t held = status_kib("VmRSS");
        RecordingTarget events;
        auto answer = run_ok(events);
        // min keeps the subtraction from wrapping if the peak reads below the baseline.
        const std::uint64_t grown_mib = (status_kib("VmHWM") - std::min(held, status_kib("VmHWM"))) / 1024;
#if !defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's shadow of what the check's threads touch is held
        // on top, by tens of MiB; the other builds measure the check alone.
        EXPECT_LT(grown_mib, kLargestCacheFile / 4 / (1 << 20)) << "the check took room for the cache it refused";
#else
        // Unused in ThreadSanitizer builds.
        static_cast<void>(grown_mib);
#endif
        // a.dat still holds "abc" but b.dat holds "abd", and with the cache refused both are
        // hashed.
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].path, "b.dat");
        EXPECT_EQ(hashed.load(), 2u);

        auto saved = load_file_cache(cache);
        ASSERT_TRUE(saved.ok()) << saved.error();
        // Both hashed files are saved, making a well-formed cache.
        EXPECT_EQ(saved->size(), 2u);
        RecordingTarget again;
        EXPECT_EQ(run_ok(again).size(), 1u);
        // The counter goes from 2 to 3: only b.dat is hashed on the second run.
        EXPECT_EQ(hashed.load(), 3u) << "the cache it wrote vouches for a.dat but not for the changed b.dat";
    }
}

// The list is served with status 404 plus one setting per case. Each case must fail with its
// message, emit no events and write no cache. After that, an error from game_folder must pass
// through check_update_required unchanged, and an ftp url must fail.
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
        // Cleared first so one case's settings do not carry into the next.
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
    // The callback's error text is expected back unchanged.
    o.game_folder = []() -> core::Result<std::filesystem::path> { return core::err("Config file not found"); };
    RecordingTarget events;
    EXPECT_EQ(check_update_required(o, events).error(), "Config file not found");
    o.hash_file_url = "ftp://127.0.0.1/hash-file.json";
    EXPECT_FALSE(get_files_to_update(o, events).ok());
}

// A web server with compression on sends the list gzipped to a client that
// accepts it: the check asks for it so and reads the decoded list.
TEST_F(FolderCheck, HashListComesGzipped) {
    // a.dat is present and matches, b.dat is missing, so only b.dat comes back.
    dir.write("game/a.dat", "abc");
    service.set_hash_list(doc_of(core::json::array({entry("a.dat", kAbcSha, 3), entry("b.dat", kAbcSha, 3)})));
    service->knobs().set("web.hash_list.mode", "gzip");
    RecordingTarget events;
    auto answer = run_ok(events);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].path, "b.dat");
    auto log = service->log().all();
    ASSERT_FALSE(log.empty());
    // The last logged request must have offered gzip in Accept-Encoding.
    auto accepted = log.back().headers.find("Accept-Encoding");
    ASSERT_NE(accepted, log.back().headers.end());
    EXPECT_NE(accepted->second.find("gzip"), std::string::npos) << accepted->second;
}

// 10000 entries spread over 37 directories. Every third one exists with matching content, and the
// rest must come back in list order. 10000 files give exactly 100 progress events, one per
// hundred.
TEST_F(FolderCheck, KeepsHashListOrderOverManyEntries) {
    core::json files = core::json::array();
    std::vector<std::string> want;
    for (int i = 0; i < 10000; ++i) {
        std::string p = "d" + std::to_string(i % 37) + "/f" + std::to_string(i);
        // Only i divisible by 3 gets a file.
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
    // With two thirds of the files missing, an update is required.
    EXPECT_TRUE(check_update_required(options(), again).value());
}

}  // namespace
}  // namespace velmor::gamefiles

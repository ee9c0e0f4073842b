/*
 * Tests download_all_files and update_file against a local Service that serves files and a hash
 * list. The service can be made to misbehave per file through knobs: faults, dripping, or holding
 * a body until released. The fixture builds FileInfo entries from served content, publishes them
 * as the hash list, and runs downloads into dir/game with one shared running flag. It reads the
 * service's request log to see which files were actually fetched. The tests check that a failed,
 * refused or killed download leaves the previous file and no temporary file. They also check that
 * progress events carry hash-list positions and that two downloads into one folder at once both
 * finish.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "core/unique_fd.h"
#include "downloads/file_download.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/folder_check.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/stubborn_cases.h"

// posix_spawn takes the environment explicitly; passing environ gives each child the test's own.
extern char** environ;

namespace velmor::downloads {
namespace {

namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using gamefiles::to_json;
using testing::kAbcSha;
using testing::kEmptySha;
using testing::RecordingTarget;
using testing::Service;
using testing::sha_of;
using testing::TempDir;
using namespace std::chrono_literals;

class Download : public ::testing::Test {
protected:
    DownloadOptions options() {
        DownloadOptions o;
        // The folder comes from a callback, which the run reads each time it asks for it.
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return game; };
        return o;
    }
    // A file the server holds, listed as the hash list would list it.
    FileInfo served(const std::string& path, const std::string& content) {
        server_files.write(path, content);
        // The service logs a request for this URL as "/VELMOR/" plus the path, which is what
        // requested_files is compared against.
        return {path, sha_of(content), content.size(), service.file_server_url() + "/files/" + path};
    }
    void list(const std::vector<FileInfo>& files) {
        // The run fetches this list, and an entry's position in it is the current_file_index its
        // progress events carry.
        service.set_hash_list(core::json{{"files", to_json(files)}}.dump());
    }
    // Every run shares the fixture's running flag: a run refuses to start while it is set and
    // leaves it false when done.
    core::Result<std::vector<std::uint64_t>> run(const std::vector<FileInfo>& files, RecordingTarget& events) {
        return download_all_files(events, files, service.hash_list_url(), options(), running);
    }
    // Only the "files" side of the log counts, so fetches of the hash list are left out.
    std::vector<std::string> requested_files() {
        std::vector<std::string> out;
        for (auto& r : service->log().all())
            if (r.side == "files") out.push_back(r.path);
        return out;
    }
    // Empty when no temporary file is left anywhere under the game folder.
    bool no_part_files() { return testing::temporary_files(game).empty(); }

    TempDir dir;
    TempDir server_files;
    // The game folder sits inside dir, so anything a run makes beside it shows up in dir.
    std::filesystem::path game = dir.path() / "game";
    Service service{server_files.path()};
    std::atomic<bool> running{false};
};

TEST_F(Download, NotFoundEndsTheRunAtThatFile) {
    std::vector<FileInfo> files;
    for (int i = 1; i <= 5; ++i)
        files.push_back(served("d/c" + std::to_string(i) + ".dat", "content " + std::to_string(i)));
    list(files);
    // Only d/c3.dat answers "not found"; the other four are served as usual.
    service->knobs().set("files.fault.d/c3.dat", "404");
    RecordingTarget events;
    auto r = run(files, events);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Downloading File not found on server: d/c3.dat");
    EXPECT_EQ(testing::read_all(game / "d/c1.dat"), "content 1");
    EXPECT_EQ(testing::read_all(game / "d/c2.dat"), "content 2");
    EXPECT_FALSE(std::filesystem::exists(game / "d/c3.dat"));
    // c4 and c5 are never asked for: the run stops at the first file that fails and keeps the
    // files already written.
    EXPECT_EQ(requested_files(),
              (std::vector<std::string>{"/VELMOR/d/c1.dat", "/VELMOR/d/c2.dat", "/VELMOR/d/c3.dat"}));
    auto errors = events.named("download_error");
    ASSERT_EQ(errors.size(), 1u);
    // The event names the file and carries the same text the run returns.
    EXPECT_EQ(errors[0].dump(), R"({"file":"d/c3.dat","error":"Downloading File not found on server: d/c3.dat"})");
    EXPECT_TRUE(events.named("download_complete").empty());
    EXPECT_FALSE(running.load());
}

TEST_F(Download, FaultsLeaveTheOldTargetAndNoPartFile) {
    const std::string content(70000, 'z');
    struct Case {
        const char* fault;
        const char* name;
        bool upper_hash;
        const char* error_start;
    } cases[] = {
        {"cut", "cut.dat", false, "transfer closed with 35000 bytes remaining to read"},
        {"long_length", "long.dat", false, "File is larger than its listed size of 70000 bytes: long.dat"},
        {"short_length", "short.dat", false, "Hash mismatch for file: "},
        {"wrong_content", "wrong.dat", false, "Hash mismatch for file: "},
        {"", "upper.dat", true, "Hash mismatch for file: "},
        {"500", "status.dat", false, "Download failed with HTTP status 500 for file: "},
    };
    // Each case puts an old file of mode 0640 at the target and sets one fault for its name, and
    // every fault must leave "old" in place with no temporary file. The cut case ends halfway,
    // with 35000 of the 70000 bytes unread.
    for (const auto& c : cases) {
        FileInfo f = served(c.name, content);
        // Here the served content is correct and only the listed hash changes case, yet the run
        // still fails with a hash mismatch.
        if (c.upper_hash)
            for (auto& ch : f.hash) ch = static_cast<char>(std::toupper(ch));
        dir.write(std::string("game/") + c.name, "old");
        ::chmod((game / c.name).c_str(), 0640);
        service->knobs().set(std::string("files.fault.") + c.name, c.fault);
        RecordingTarget events;
        auto r = run({f}, events);
        ASSERT_FALSE(r.ok()) << c.fault;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.fault << ": " << r.error();
        EXPECT_EQ(testing::read_all(game / c.name), "old") << c.fault;
        EXPECT_TRUE(no_part_files()) << c.fault;
        EXPECT_TRUE(events.named("download_complete").empty());
    }
    // A zero-length answer fails unless the entry's hash is that of nothing.
    FileInfo empty = served("empty.dat", "");
    FileInfo wrong_empty = empty;
    // The listed hash belongs to some content, not to nothing, so a zero-length answer cannot
    // match it.
    wrong_empty.hash = kAbcSha;
    dir.write("game/empty.dat", "old");
    RecordingTarget events;
    EXPECT_EQ(run({wrong_empty}, events).error(), "Hash mismatch for file: empty.dat");
    EXPECT_EQ(testing::read_all(game / "empty.dat"), "old");
    EXPECT_TRUE(run({empty}, events).ok());
    EXPECT_EQ(testing::read_all(game / "empty.dat"), "");
    // The recorder is shared by both runs: the failed run sent no progress event and the empty
    // download sent only its final one.
    EXPECT_EQ(events.named("download_progress").size(), 1u);  // only the final event
}

TEST_F(Download, ReplacesTargetsKeepingTheirModeAndReportsProgress) {
    FileInfo a = served("x/files/a.dat", std::string(3000, 'a'));
    FileInfo b = served("b.dat", "bbbb");
    a.url = service.file_server_url() + "/files/x/files/a.dat";  // only the first "/files/" goes
    b.size = 999;                                                // chunked: the verification decides
    service->knobs().set("files.fault.b.dat", "chunked");
    dir.write("game/b.dat", "old");
    ::chmod((game / "b.dat").c_str(), 0604);
    // The list holds b, other.dat and a, so a's events carry index 3 of 3 and b's carry index 1.
    list({b, served("other.dat", "o"), a});
    RecordingTarget events;
    auto r = run({a, b}, events);
    ASSERT_TRUE(r.ok()) << r.error();
    // The result holds the bytes each file actually had, 4 for b rather than its listed 999.
    EXPECT_EQ(*r, (std::vector<std::uint64_t>{3000, 4}));
    EXPECT_EQ(testing::read_all(game / "x/files/a.dat"), std::string(3000, 'a'));
    EXPECT_EQ(testing::read_all(game / "b.dat"), "bbbb");
    struct stat st;
    ASSERT_EQ(::stat((game / "b.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(no_part_files());
    EXPECT_EQ(requested_files(), (std::vector<std::string>{"/VELMOR/x/files/a.dat", "/VELMOR/b.dat"}));

    auto all = events.events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().first, "download_complete");
    EXPECT_TRUE(all.back().second.is_null());
    auto progress = events.named("download_progress");
    // a: the event at its announced length and the final one; b: only the final one.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0]["current_file_index"], 3u);  // position in the hash list
    EXPECT_EQ(progress[0]["total_files"], 3u);
    // The progress value is written as a floating-point number, so "100.0" rather than "100".
    EXPECT_EQ(progress[0]["progress"].dump(), "100.0");
    EXPECT_EQ(progress[0]["downloaded_bytes"], progress[1]["downloaded_bytes"]);
    EXPECT_EQ(progress[2]["file_name"], "b.dat");
    // downloaded_bytes adds the bytes received, 3000 + 4 = 3004, while total_bytes adds the listed
    // sizes, 3000 + 999 = 3999.
    EXPECT_EQ(progress[2]["downloaded_bytes"], 3004u);
    EXPECT_EQ(progress[2]["total_bytes"], 3999u);
    EXPECT_EQ(progress[2]["current_file_index"], 1u);
}

TEST_F(Download, RefusesBadPathsSecondRunsAndOtherSchemes) {
    RecordingTarget events;
    // A parent step, an absolute path, a backslash, a drive prefix and an empty path are each
    // refused with the path named in the message.
    for (const char* p : {"../up.dat", "/abs.dat", "a\\b.dat", "C:x.dat", ""}) {
        FileInfo f{p, kEmptySha, 0, service.file_server_url() + "/x"};
        auto r = run({f}, events);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), std::string("Invalid file path: ") + p);
    }
    // The "../up.dat" entry created nothing one level above the game folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "up.dat"));
    FileInfo ftp{"f.dat", kEmptySha, 0, "ftp://127.0.0.1/f.dat"};
    // A URL with a scheme other than the one the service uses is refused and leaves no file
    // behind.
    EXPECT_FALSE(run({ftp}, events).ok());
    EXPECT_FALSE(std::filesystem::exists(game / "f.dat"));

    running = true;
    EXPECT_EQ(run({}, events).error(), "A download is already in progress");
    running = false;
    // With the flag clear, an empty list succeeds with no sizes and still sends download_complete.
    EXPECT_TRUE(run({}, events)->empty());
    EXPECT_EQ(events.events().back().first, "download_complete");
}

TEST_F(Download, TemporaryFilesNeverTakeARealFilesName) {
    // Listed in this order, the second's temporary file would once have been
    // the first file itself.
    FileInfo part = served("d/a.dat.part", "the part file is a game file too");
    // Listed after d/a.dat.part, so a temporary name made by adding a suffix to d/a.dat would
    // collide with the first file.
    FileInfo a = served("d/a.dat", "and so is this one");
    list({part, a});
    dir.write("game/d/b.dat.part", "the player's own");
    dir.write("game/d/.a.dat.velmor-part", "the player's too: no random part");
    // A name with a middle part between the file name and ".velmor-part" counts as a temporary
    // file and is swept. The player's name without that part is kept.
    const auto leftover = dir.write("game/d/.a.dat.k3x9q0zz.velmor-part", "left by a killed run");
    RecordingTarget events;
    auto r = run({part, a}, events);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(testing::read_all(game / "d/a.dat.part"), "the part file is a game file too");
    EXPECT_EQ(testing::read_all(game / "d/a.dat"), "and so is this one");
    EXPECT_EQ(testing::read_all(game / "d/b.dat.part"), "the player's own");
    EXPECT_EQ(testing::read_all(game / "d/.a.dat.velmor-part"), "the player's too: no random part");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(no_part_files());
}

TEST_F(Download, RefusesWhatIsNoRegularFileAtTheTarget) {
    std::filesystem::create_directories(game / "dir.dat");
    ASSERT_EQ(::mkfifo((game / "fifo.dat").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo.dat", game / "to-fifo.dat");
    // A FIFO, a link to one and a folder are each refused before any request, and nothing replaces
    // them.
    for (const char* name : {"fifo.dat", "to-fifo.dat", "dir.dat"}) {
        RecordingTarget events;
        auto r = run({served(name, "abc")}, events);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), std::string("Cannot write ") + name + ": it is not a regular file");
    }
    struct stat st;
    // lstat looks at the entry itself, showing the FIFO was not replaced by a regular file.
    ASSERT_EQ(::lstat((game / "fifo.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(requested_files().empty());
    EXPECT_TRUE(no_part_files());
}

TEST_F(Download, RefusesLinksIntoProcAndLinksLeadingNowhere) {
    // A file the launcher holds open, reachable through /proc/self/fd.
    const auto victim = dir.write("victim.dat", "the launcher's own file");
    // Held open so that /proc/self/fd/N leads to the victim file while the runs go on.
    core::UniqueFd held{::open(victim.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_TRUE(held);
    namespace fs = std::filesystem;
    fs::create_directories(game / "Data");
    fs::create_symlink("/proc/self/fd/" + std::to_string(held.get()), game / "Data/fd.dat");
    fs::create_symlink("/proc/self/cwd/x.dat", game / "Data/cwd.dat");
    fs::create_directory_symlink("/proc/self/cwd", game / "Cwd");
    // A disk that is not plugged in.
    fs::create_directory_symlink(dir.path() / "unplugged/Maps", game / "Maps");
    fs::create_symlink(dir.path() / "unplugged/gone.dat", game / "Data/gone.dat");
    // Links into /proc that lead nowhere or that the system will not follow.
    int closed = ::fcntl(held.get(), F_DUPFD_CLOEXEC, 900);
    ASSERT_GE(closed, 0);
    ::close(closed);
    fs::create_symlink("/proc/self/fd/" + std::to_string(closed), game / "Data/closed.dat");
    fs::create_symlink("/proc/self/nonexistent", game / "Data/none.dat");
    fs::create_symlink("/proc/1/root", game / "Data/init.dat");
    fs::create_directory_symlink("/proc/1/root/tmp", game / "Init");
    // Loops of links, of a file and of a folder.
    fs::create_symlink("loop-b.dat", game / "Data/loop-a.dat");
    fs::create_symlink("loop-a.dat", game / "Data/loop-b.dat");
    // The folder link points at its own name.
    fs::create_directory_symlink("Circle", game / "Circle");
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"Data/fd.dat", "Cannot write Data/fd.dat: the link Data/fd.dat leads into /proc"},
        {"Data/cwd.dat", "Cannot write Data/cwd.dat: the link Data/cwd.dat leads into /proc"},
        {"Cwd/x.dat", "Cannot write Cwd/x.dat: the link Cwd leads into /proc"},
        {"Maps/town.upk", "Cannot write Maps/town.upk: the link Maps leads nowhere"},
        {"Maps/sub/deep.upk", "Cannot write Maps/sub/deep.upk: the link Maps leads nowhere"},
        {"Data/gone.dat", "Cannot write Data/gone.dat: the link Data/gone.dat leads nowhere"},
        {"Data/closed.dat", "Cannot write Data/closed.dat: the link Data/closed.dat leads into /proc"},
        {"Data/none.dat", "Cannot write Data/none.dat: the link Data/none.dat leads into /proc"},
        {"Data/init.dat", "Cannot write Data/init.dat: the link Data/init.dat leads into /proc"},
        {"Init/x.dat", "Cannot write Init/x.dat: the link Init leads into /proc"},
        {"Data/loop-a.dat", "Cannot write Data/loop-a.dat: the link Data/loop-a.dat is a loop of links"},
        {"Circle/x.dat", "Cannot write Circle/x.dat: the link Circle is a loop of links"},
    };
    std::vector<FileInfo> files;
    for (const auto& c : cases) files.push_back(served(c.path, "new content"));
    list(files);

    // The check sees no file at any of them, so each is fetched on every run.
    gamefiles::CheckOptions check;
    check.hash_file_url = service.hash_list_url();
    check.game_folder = options().game_folder;
    RecordingTarget events;
    auto stale = gamefiles::get_files_to_update(check, events);
    ASSERT_TRUE(stale.ok()) << stale.error();
    EXPECT_EQ(stale->size(), files.size());

    // Each file runs on its own, so one refusal does not stop the next from being tried. When a
    // folder on the way is the link, the message names that folder, as for Cwd, Maps and Circle.
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto r = run({files[i]}, events);
        EXPECT_EQ(r.ok() ? "written" : r.error(), cases[i].error);
    }
    // No file was requested: every link is refused before fetching.
    EXPECT_TRUE(requested_files().empty());
    EXPECT_EQ(testing::read_all(victim), "the launcher's own file");
    std::set<std::string> beside_game;
    for (const auto& e : fs::directory_iterator(dir.path())) beside_game.insert(e.path().filename().string());
    // Nothing was made beside the game folder, whether through the links to the unplugged disk or
    // any other way.
    EXPECT_EQ(beside_game, (std::set<std::string>{"game", "victim.dat"}));
    // No x.dat appeared in the test's working folder, where the /proc/self/cwd links lead.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x.dat"));
    EXPECT_TRUE(no_part_files());
}

TEST_F(Download, IgnoresADeadProxyAndEndsAStalledTransfer) {
    FileInfo f = served("p.dat", "through no proxy");
    list({f});
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
    RecordingTarget events;
    // The proxy variables are cleared right after this call and before the ASSERT, which on
    // failure would return from the test and leave them set.
    auto r = run({f}, events);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    // The run succeeds although both proxy variables point at a port with no proxy, so the
    // download does not go through them.
    ASSERT_TRUE(r.ok()) << r.error();

    FileInfo slow = served("slow.dat", std::string(64, 's'));
    service->knobs().set("files.fault.slow.dat", "drip");
    service->knobs().set("files.drip_ms", "1500");
    auto o = options();
    // The service waits 1500 ms between pieces, longer than this 1 s stall limit. The run
    // therefore ends with a timeout and leaves neither the file nor a temporary one.
    o.file_limits.stall_limit = 1s;
    auto stalled = download_all_files(events, {slow}, service.hash_list_url(), o, running);
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error(), "operation timed out: nothing received for 1000 ms");
    EXPECT_FALSE(std::filesystem::exists(game / "slow.dat"));
    EXPECT_TRUE(no_part_files());
}

// A file server that keeps a download waiting ends it, before the connection
// is made as after, and the old file stays.
TEST_F(Download, EndsWithEveryWayOfWaiting) {
    dir.write("game/w.dat", "old");
    ::test_support::expect_each_ends(::test_support::stubborn_cases(), [this](const std::string& url) -> std::string {
        auto o = options();
        o.file_limits = ::test_support::impatient(game_file_limits());
        RecordingTarget events;
        // Listed larger than a dripping body grows before the floor ends it.
        constexpr std::uint64_t kListed = 1 << 20;
        auto r = update_file(events, DownloadInputs{FileInfo{"w.dat", kAbcSha, kListed, url}, 1, 1, kListed, 0, 1, 1},
                             o);
        EXPECT_EQ(testing::read_all(game / "w.dat"), "old");
        EXPECT_TRUE(no_part_files());
        return r ? "" : r.error();
    });
}

TEST_F(Download, AKilledRunLeavesTheOldFileOrNone) {
    const std::string content(4000, 'n');
    FileInfo f = served("k/killed.dat", content);
    list({f});
    dir.write("game/k/killed.dat", "old content");
    service->knobs().set("files.fault.k/killed.dat", "drip");
    service->knobs().set("files.drip_ms", "20");
    std::string size = std::to_string(f.size);
    std::string game_s = game.string(), url = service.hash_list_url();
    // No size bound is passed, so the child gets seven arguments and runs without a file size
    // limit.
    const char* argv[] = {DOWNLOAD_CHILD, game_s.c_str(), url.c_str(),   f.path.c_str(),
                          f.hash.c_str(), size.c_str(),   f.url.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, DOWNLOAD_CHILD, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Wait until the child has written part of the body, then kill it: a
    // kill before the first byte would not test a half-written file.
    bool part_written = false;
    // Polls every 10 ms, for up to about 10 s, until exactly one temporary file holds at least 64
    // bytes.
    for (int i = 0; i < 1000 && !part_written; ++i) {
        auto parts = testing::temporary_files(game);
        std::error_code ec;
        // The error code is checked because the temporary file may vanish between listing it and
        // reading its size.
        part_written = parts.size() == 1 && std::filesystem::file_size(parts[0], ec) >= 64 && !ec;
        if (!part_written) std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(part_written) << "no part of the body was written before the kill";
    // WIFSIGNALED shows the child ended because of the kill, not by finishing the download.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished before it was killed";
    EXPECT_EQ(testing::read_all(game / "k/killed.dat"), "old content");

    // Fetched again, the leftover is swept and the file completes.
    service->knobs().unset("files.fault.k/killed.dat");
    RecordingTarget events;
    // Before completing, the rerun sweeps the leftover from the killed child.
    ASSERT_TRUE(run({f}, events).ok());
    EXPECT_EQ(testing::read_all(game / "k/killed.dat"), content);
    EXPECT_TRUE(no_part_files());
}

TEST_F(Download, TwoDownloadsAtOnceIntoOneFolderBothSucceed) {
    const std::string slow_content(4000, 's');
    FileInfo slow = served("d/slow.dat", slow_content);
    FileInfo quick = served("d/quick.dat", "quick");
    list({slow, quick});
    // "held" makes the service keep back the rest of this file until the release knob is set.
    service->knobs().set("files.fault.d/slow.dat", "held");
    // The slow download, started elsewhere; what it ends with ("" for done).
    using Outcome = std::function<std::string()>;
    struct Case {
        const char* where;
        std::function<Outcome()> start_slow;
    } cases[] = {
        {"another launcher",
         [&]() -> Outcome {
             std::string size = std::to_string(slow.size);
             std::string game_s = game.string(), url = service.hash_list_url();
             const char* argv[] = {DOWNLOAD_CHILD,    game_s.c_str(), url.c_str(),      slow.path.c_str(),
                                   slow.hash.c_str(), size.c_str(),   slow.url.c_str(), nullptr};
             pid_t pid = 0;
             // A failed spawn is reported when the outcome is read, not here.
             if (::posix_spawn(&pid, DOWNLOAD_CHILD, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
                 return [] { return std::string("not started"); };
             return [pid] {
                 int status = 0;
                 ::waitpid(pid, &status, 0);
                 return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string()
                                                                      : "exit status " + std::to_string(status);
             };
         }},
        {"update_file beside download_all_files",
         [&]() -> Outcome {
             // Shared pointers let the returned outcome own the thread and its result after
             // start_slow returns.
             auto result = std::make_shared<std::string>();
             auto worker = std::make_shared<std::thread>([this, slow, result] {
                 RecordingTarget own;
                 auto r = update_file(own, DownloadInputs{slow, 1, 1, slow.size, 0, 1, 1}, options());
                 *result = r.ok() ? "" : r.error();
             });
             return [worker, result] {
                 worker->join();
                 return *result;
             };
         }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(game / "d");
        // Unset so that the slow file is held again in each case.
        service->knobs().unset("files.release.d/slow.dat");
        Outcome slow_outcome = c.start_slow();
        // Until the slow one's temporary file holds the first half of the body.
        bool under_way = false;
        // Waits up to about 30 s for a temporary file holding at least half of the 4000 bytes,
        // which is 2000.
        for (int i = 0; i < 3000 && !under_way; ++i) {
            for (const auto& p : testing::temporary_files(game)) {
                std::error_code ec;
                under_way = under_way || std::filesystem::file_size(p, ec) >= slow.size / 2;
            }
            if (!under_way) std::this_thread::sleep_for(10ms);
        }
        RecordingTarget events;
        // If the slow download never began, the quick one is not run and the error text says so.
        auto quick_result = under_way ? run({quick}, events) : core::err("the slow download never began");
        // Released only after the quick run ends, so the quick download finished while the slow
        // one's temporary file sat in the same folder.
        service->knobs().set("files.release.d/slow.dat", "1");
        EXPECT_EQ(slow_outcome(), "") << c.where;
        ASSERT_TRUE(quick_result.ok()) << c.where << ": " << quick_result.error();
        EXPECT_TRUE(testing::read_all(game / "d/slow.dat") == slow_content) << c.where;
        EXPECT_EQ(testing::read_all(game / "d/quick.dat"), "quick") << c.where;
        EXPECT_TRUE(no_part_files()) << c.where;
    }
}

}  // namespace
}  // namespace velmor::downloads

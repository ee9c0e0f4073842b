// Child processes: argument vector without a shell, exit codes and signals,
// the system's texts for what cannot be started, and the execute bit a
// downloaded program file lacks.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "test_support/game_client.h"
#include "test_support/temp_dir.h"

namespace proc = platform::process;

namespace {

// Runs the stand-in client at `program` to its end; what it heard first.
struct Recorded {
    proc::ExitStatus status;
    std::vector<std::string> args;
};

// Sets the three ZOLM_ variables, spawns `program`, then unsets them so that later spawns in this
// test process do not see them. It then waits for the exit and returns the status and the "args"
// array from the first line of the record file. Each failure is reported through EXPECT and leaves
// that field default-constructed, so the caller's checks fail visibly instead of crashing.
Recorded run_stand_in(const std::string& program, const std::vector<std::string>& args, const char* exit_code) {
    test_support::game_capture();
    test_support::TempDir dir;
    auto record = dir / "record.jsonl";
    ::setenv("ZOLM_RECORD", record.c_str(), 1);
    ::setenv("ZOLM_REQUESTS", "", 1);
    ::setenv("ZOLM_EXIT_CODE", exit_code, 1);
    // The variables exist only around this call; they are removed right after it, whatever the
    // spawn returned.
    auto pid = proc::spawn(program, args);
    ::unsetenv("ZOLM_RECORD");
    ::unsetenv("ZOLM_REQUESTS");
    ::unsetenv("ZOLM_EXIT_CODE");
    Recorded out;
    EXPECT_TRUE(pid.ok()) << pid.error();
    // Without a pid there is nothing to wait for and no record to read.
    if (!pid) return out;
    auto status = proc::wait_exit(*pid);
    EXPECT_TRUE(status.ok());
    if (status) out.status = *status;
    auto lines = test_support::read_record(record);
    EXPECT_FALSE(lines.empty());
    // Only the first recorded line is read. With no lines, args stays empty and the caller's
    // equality check fails.
    if (!lines.empty()) out.args = lines[0]["args"].get<std::vector<std::string>>();
    return out;
}

TEST(Process, ArgumentsReachTheChildAsTheyAreAndItsExitCodeComesBack) {
    // The second argument holds a space, a semicolon and $(...), which a shell would split or
    // substitute. Its arriving as one unchanged argument shows no shell sits in between. The exit
    // code travels as the text "3" and comes back as the number 3.
    auto run = run_stand_in(STAND_IN_CLIENT, {"-LANGUAGEEXT=GER", "a b;$(echo c)"}, "3");
    EXPECT_EQ(run.status.code, 3u);
    EXPECT_FALSE(run.status.signaled);
    EXPECT_EQ(run.args, (std::vector<std::string>{"-LANGUAGEEXT=GER", "a b;$(echo c)"}));
}

// The child is killed at once. SIGKILL is 9, so the expected code is 128 + 9 = 137 and signaled is
// set.
TEST(Process, ASignalEndsWithOneHundredTwentyEightPlusItsNumber) {
    auto pid = proc::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(pid.ok()) << pid.error();
    ::kill(*pid, SIGKILL);
    auto status = proc::wait_exit(*pid);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_EQ(status->code, 128u + SIGKILL);
}

// Three failures in turn: a file without execute bits gives the EACCES text; after chmod 0755 its
// content is no program, which gives the ENOEXEC text; an absent path gives the ENOENT text.
TEST(Process, WhatCannotBeStartedGivesTheSystemsText) {
    test_support::TempDir dir;
    auto plain = dir / "ZOLM.exe";
    std::ofstream(plain) << "not a program\n";
    EXPECT_EQ(proc::spawn(plain.string(), {}).error(), "Permission denied");
    ::chmod(plain.c_str(), 0755);
    EXPECT_EQ(proc::spawn(plain.string(), {}).error(), "Exec format error");
    EXPECT_EQ(proc::spawn((dir / "missing").string(), {}).error(), "No such file or directory");
}

// lstat reports a symlink itself rather than its target. On failure the zeroed struct is returned
// after the EXPECT records the error.
struct stat stat_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Equal change times show no chmod happened, because chmod updates the change time even when the
// mode stays the same.
bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A copy set to 0644 is refused with EACCES. After the grant it runs and receives its argument.
TEST(Process, AClientWrittenWithoutExecuteBitsStartsOnceItGetsTheUsersBit) {
    test_support::TempDir dir;
    auto client = dir / "Binaries" / "ZOLM.exe";
    std::filesystem::create_directories(client.parent_path());
    std::filesystem::copy_file(STAND_IN_CLIENT, client);
    ASSERT_EQ(::chmod(client.c_str(), 0644), 0);
    EXPECT_EQ(proc::spawn(client.string(), {}).error(), "Permission denied");

    ASSERT_TRUE(proc::grant_user_execute(client.string()).ok());
    // 0644 plus only the user execute bit 0100 gives 0744; group and others stay without execute.
    EXPECT_EQ(stat_of(client).st_mode & 07777, 0744u);
    auto run = run_stand_in(client.string(), {"-LANGUAGEEXT=GER"}, "0");
    EXPECT_EQ(run.status.code, 0u);
    EXPECT_EQ(run.args, std::vector<std::string>{"-LANGUAGEEXT=GER"});
}

// Only the user's execute bit of the regular file at the path itself
// changes; nothing else is touched (its change time stays).
TEST(Process, TheExecuteGrantChangesOnlyTheUsersBitOfTheFileItself) {
    test_support::TempDir dir;
    auto program = dir / "ZOLM.exe";
    auto target = dir / "target.exe";
    // chmod sets the exact mode because the mode a new file gets from ofstream is reduced by the
    // umask.
    auto file = [](const std::filesystem::path& p, mode_t mode) {
        std::ofstream(p) << "bytes\n";
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::filesystem::path watched;  // the object whose mode is checked
        mode_t after;                   // 0: left as it was, change time included
    } cases[] = {
        {"a 0644 file", [&] { file(program, 0644); }, program, 0744},
        {"a 0640 file", [&] { file(program, 0640); }, program, 0740},
        {"a 0655 file", [&] { file(program, 0655); }, program, 0755},
        {"a 0600 file", [&] { file(program, 0600); }, program, 0700},
        {"a 0755 file", [&] { file(program, 0755); }, program, 0},
        {"a 0700 file", [&] { file(program, 0700); }, program, 0},
        {"a link to a 0644 file",
         [&] {
             // The grant is called on the link, but the mode checked is the target's; expecting it
             // unchanged shows links are not followed.
             file(target, 0644);
             std::filesystem::create_symlink(target, program);
         },
         target, 0},
        {"a 0644 folder",
         [&] {
             // A folder is no regular file, so even a mode without the user execute bit stays as
             // it is.
             std::filesystem::create_directory(program);
             ASSERT_EQ(::chmod(program.c_str(), 0644), 0);
         },
         program, 0},
        {"a 0644 FIFO", [&] { ASSERT_EQ(::mkfifo(program.c_str(), 0644), 0); }, program, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both paths are cleared so that the previous case's object cannot decide this one;
        // remove_all on an absent path removes nothing.
        std::filesystem::remove_all(program);
        std::filesystem::remove_all(target);
        c.make();
        // Taken before the call so that mode and change time can be compared afterwards.
        const struct stat before = stat_of(c.watched);
        EXPECT_TRUE(proc::grant_user_execute(program.string()).ok());
        const struct stat after = stat_of(c.watched);
        // Worked values: 0640 becomes 0740, 0655 becomes 0755 (existing group and other execute
        // bits stay), 0600 becomes 0700.
        if (c.after != 0) {
            EXPECT_EQ(after.st_mode & 07777, c.after);
        } else {
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_TRUE(same_time(after.st_ctim, before.st_ctim));
        }
    }
    std::filesystem::remove_all(program);
    // An absent path is not an error here.
    EXPECT_TRUE(proc::grant_user_execute(program.string()).ok()) << "nothing there: spawn tells";
    // Only root can give the file another owner, so this check runs only then.
    if (::geteuid() == 0) {
        file(program, 0644);
        ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(proc::grant_user_execute(program.string()).ok());
        // Even though root could change it, a file owned by another user keeps 0644.
        EXPECT_EQ(stat_of(program).st_mode & 07777, 0644u) << "another user's file";
    }
}

}  // namespace

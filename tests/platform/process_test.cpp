// Child processes: argument vector without a shell, exit codes and signals,
// the system's texts for what cannot be started.
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "test_support/game_client.h"
#include "test_support/temp_dir.h"

namespace proc = platform::process;

namespace {

TEST(Process, ArgumentsReachTheChildAsTheyAreAndItsExitCodeComesBack) {
    test_support::game_capture();
    test_support::TempDir dir;
    auto record = dir / "record.jsonl";
    ::setenv("ZOLM_RECORD", record.c_str(), 1);
    ::setenv("ZOLM_REQUESTS", "", 1);
    ::setenv("ZOLM_EXIT_CODE", "3", 1);
    auto pid = proc::spawn(STAND_IN_CLIENT, {"-LANGUAGEEXT=GER", "a b;$(echo c)"});
    ::unsetenv("ZOLM_RECORD");
    ::unsetenv("ZOLM_REQUESTS");
    ::unsetenv("ZOLM_EXIT_CODE");
    ASSERT_TRUE(pid.ok()) << pid.error();
    auto status = proc::wait_exit(*pid);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->code, 3u);
    EXPECT_FALSE(status->signaled);
    auto lines = test_support::read_record(record);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["args"], nlohmann::json({"-LANGUAGEEXT=GER", "a b;$(echo c)"}));
}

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

TEST(Process, WhatCannotBeStartedGivesTheSystemsText) {
    test_support::TempDir dir;
    auto plain = dir / "ZOLM.exe";
    std::ofstream(plain) << "not a program\n";
    EXPECT_EQ(proc::spawn(plain.string(), {}).error(), "Permission denied");
    ::chmod(plain.c_str(), 0755);
    EXPECT_EQ(proc::spawn(plain.string(), {}).error(), "Exec format error");
    EXPECT_EQ(proc::spawn((dir / "missing").string(), {}).error(), "No such file or directory");
}

}  // namespace

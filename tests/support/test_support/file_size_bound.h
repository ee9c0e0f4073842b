#pragma once
// A download run in a process of its own whose files cannot grow past a
// bound: a write beyond it fails there with "File too large", so a download
// that ever wrote more than the bound cannot end as it would without it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "gamefiles/file_info.h"

extern char** environ;

namespace test_support {

// What the run of `file` answers in `program` (the downloads tests' child,
// given the bound): "written", or its error text.
inline std::string download_with_file_size_bound(const char* program, const std::filesystem::path& game,
                                                 const std::string& hash_list_url,
                                                 const velmor::gamefiles::FileInfo& file, std::uint64_t bound) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string game_s = game.string(), size = std::to_string(file.size), bound_s = std::to_string(bound);
    const char* argv[] = {program,           game_s.c_str(),    hash_list_url.c_str(),
                          file.path.c_str(), file.hash.c_str(), size.c_str(),
                          file.url.c_str(),  bound_s.c_str(),   nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (spawned != 0) return std::string("cannot start ") + program;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return out + "[exit status " + std::to_string(status) + "]";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace test_support

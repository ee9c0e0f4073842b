/*
 * Starts programs, adds the owner's execute bit to a program file, and waits for a child to end,
 * reporting failures as strerror text. spawn returns the child's pid, which wait_exit then turns
 * into an exit code.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file_reader.h"

extern char** environ;

namespace platform::process {

// argv is the program followed by args and ends in a null pointer; its strings point into program
// and args, which outlive the posix_spawn call.
core::Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (int e = posix_spawnattr_init(&attr); e != 0) return core::err(std::strerror(e));
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
        posix_spawnattr_destroy(&attr);
        return core::err(std::strerror(e));
    }
    // The child starts with every signal at its default action and none blocked, whatever this
    // process ignores or masks.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Our descriptors are close-on-exec already; this also keeps out any a
    // library opened without the flag.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    // posix_spawn takes program as a path and does no PATH search; the child gets this process's
    // environment.
    int e = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return core::err(std::strerror(e));
    return pid;
}

core::Status grant_user_execute(const std::string& program) {
    // Opened without blocking, so a FIFO in its place is not waited on.
    core::OpenedFile file = core::open_regular(AT_FDCWD, program.c_str(), O_NOFOLLOW);
    // When the file cannot be opened, belongs to another user, or already has the owner's execute
    // bit, nothing is changed and success is returned.
    if (!file || file.st.st_uid != ::geteuid() || (file.st.st_mode & S_IXUSR) != 0) return {};
    // Keeps the permission, setuid, setgid and sticky bits and adds only the owner's execute bit,
    // through the opened descriptor so the file checked is the file changed.
    if (::fchmod(file.fd.get(), (file.st.st_mode & 07777) | S_IXUSR) != 0) return core::err(std::strerror(errno));
    return {};
}

core::Result<ExitStatus> wait_exit(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        return core::err(std::strerror(errno));
    }
    ExitStatus out;
    if (WIFEXITED(status)) {
        out.code = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        out.signaled = true;
        out.signal = WTERMSIG(status);
        // A child ended by a signal gets 128 plus the signal number, so signal 9 gives 137.
        out.code = 128u + static_cast<std::uint32_t>(out.signal);
    }
    return out;
}

}  // namespace platform::process

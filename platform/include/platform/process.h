#pragma once
// Child processes: started from an argument vector (no shell), with default
// signal dispositions and an empty signal mask, only the standard descriptors
// inherited; the exit is awaited with waitpid.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace platform::process {

// How a child ended. A child killed by a signal reports the exit code
// 128 + the signal number, the form shells use.
struct ExitStatus {
    std::uint32_t code = 0;
    bool signaled = false;
    int signal = 0;
};

// Starts `program` with `args` (argv[0] is the program path itself), in the
// caller's current folder and environment. The error text is the system's
// description of the failure ("Permission denied", "Exec format error").
core::Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args);

// Windows starts a program file whatever its mode bits, and a game file that
// a download has just written carries none. When `program` itself (a link
// there is not followed) is a regular file of this user that lacks the
// user's execute bit, that one bit is added; whatever else stands there is
// left for spawn to judge. The error text is the system's, when the bit
// cannot be added.
core::Status grant_user_execute(const std::string& program);

// Waits for the child to end; retried across interruptions.
core::Result<ExitStatus> wait_exit(pid_t pid);

}  // namespace platform::process

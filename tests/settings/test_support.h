/*
 * Gives the settings tests a temporary folder that removes itself, whole-file read and write
 * helpers, and run_in_child. run_in_child forks, runs a function in the child and returns the
 * child's string to the parent through a pipe.
 */
#pragma once
// Temporary folder trees and child processes for the settings tests.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace settings_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        // mkdtemp fills in the XXXXXX in place and creates the folder. canonical resolves any
        // symlinks in the temp path, so paths built from it match fully resolved ones.
        std::string templ = (fs::temp_directory_path() / "velmor-settings-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        path_ = fs::canonical(templ);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // Missing parent folders are created first. The temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ChildResult {
    int exit_code = -1;  // -1: killed by a signal
    std::string output;
};

// Runs `body` in a forked child and collects what it returns; the parent's
// environment, working folder and limits stay untouched.
inline ChildResult run_in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = ::fork();
    // The child drops the pipe's read end, writes the whole result even if writes come back
    // partial, and stops at the first failed write. _exit then ends it without running exit
    // handlers or flushing buffers copied from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = body();
        std::size_t off = 0;
        while (off < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + off, out.size() - off);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent closes its write end first, so the read loop sees end of file once the child
    // exits, then it waits for the child.
    ChildResult r;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // exit_code keeps -1 unless the child exited normally.
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

}  // namespace settings_test

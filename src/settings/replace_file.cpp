/*
 * Writes the bytes to a new temporary file beside the target, gives it the old mode, flushes it
 * and renames it over the target, removing the temporary on any failure.
 */
#include "settings/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace velmor::settings {
namespace {

namespace fs = std::filesystem;

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A fresh name beside the target; O_EXCL makes a clash fail instead of reuse.
fs::path temporary_name(const fs::path& target) {
    // Shared by all threads of the process; with the process id it gives each attempt a different
    // name.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
            std::to_string(counter.fetch_add(1)) + ".tmp");
}

}  // namespace

core::Status replace_file(const fs::path& requested, std::string_view bytes) {
    fs::path target = requested;
    std::error_code ec;
    if (fs::is_symlink(requested, ec)) {
        // The temporary must sit beside the resolved file, not the link, so that rename replaces
        // that file within one file system.
        target = fs::weakly_canonical(requested, ec);
        if (ec) return core::err(ec.message());
    }

    struct stat old {};
    // A target that cannot be examined counts as new, and the temporary keeps the mode from open,
    // 0666 less the umask.
    const bool had_old = ::stat(target.c_str(), &old) == 0;

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporary_name(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is retried, up to 16 times; any other error ends the call at once.
        if (fd < 0 && errno != EEXIST) return core::err(system_text(errno));
    }
    if (fd < 0) return core::err(system_text(EEXIST));

    int failure = 0;
    if (had_old && ::fchmod(fd, old.st_mode & 07777) != 0) failure = errno;
    if (!failure && !write_all(fd, bytes)) failure = errno;
    if (!failure && ::fsync(fd) != 0) failure = errno;
    // The descriptor is closed on every path; its error counts only when nothing failed before.
    if (::close(fd) != 0 && !failure) failure = errno;
    if (!failure && ::rename(temp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        return core::err(system_text(failure));
    }
    return {};
}

}  // namespace velmor::settings

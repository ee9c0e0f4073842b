/*
 * Replaces a file's contents whole. Bytes go to a fresh temporary file beside the target, are
 * synced, and only then renamed over it, so the target holds the old or the new contents, never a
 * mix. Symlinks are resolved first, old permission bits carry over, and any failure removes the
 * temporary file.
 */
#include "core/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/unique_fd.h"

namespace core {
namespace {

namespace fs = std::filesystem;

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// 0, or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that moves nothing would loop for ever, so it counts as an I/O error.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A fresh name beside the target; O_EXCL makes a clash fail instead of reuse.
fs::path temporary_name(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    // For /srv/app.conf in process 42 with the counter at 0 this gives /srv/.app.conf.42.0.tmp;
    // the counter keeps names distinct between calls and threads of one process.
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                                   std::to_string(counter.fetch_add(1)) + ".tmp");
}

}  // namespace

Status replace_file(const fs::path& requested, const FileContent& content) {
    fs::path target = requested;
    std::error_code ec;
    if (fs::is_symlink(requested, ec)) {
        target = fs::weakly_canonical(requested, ec);
        if (ec) return err(ec.message());
    }

    struct stat old {};
    const bool had_old = ::stat(target.c_str(), &old) == 0;

    fs::path temp;
    UniqueFd fd;
    // Only a name clash is retried, up to 16 names; any other open error ends the call at once.
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = temporary_name(target);
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) return err(system_text(errno));
    }
    if (!fd) return err(system_text(EEXIST));

    int failure = 0;
    if (had_old && ::fchmod(fd.get(), old.st_mode & 07777) != 0) failure = errno;
    if (!failure) {
        const bool produced = content([&](std::string_view bytes) {
            if (!failure) failure = write_all(fd.get(), bytes);
            return failure == 0;
        });
        if (!produced && !failure) failure = EIO;
    }
    // The data reaches disk before the rename makes it visible under the target name.
    if (!failure && ::fsync(fd.get()) != 0) failure = errno;
    if (const int closed = fd.close(); closed && !failure) failure = closed;
    if (!failure && ::rename(temp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        return err(system_text(failure));
    }
    return {};
}

Status replace_file(const fs::path& target, std::string_view bytes) {
    return replace_file(target, [bytes](const FileWriter& write) { return write(bytes); });
}

}  // namespace core

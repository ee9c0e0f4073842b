#pragma once
// Reading files without waiting on what is no file: the path is opened
// without blocking, so a FIFO or device there is refused rather than waited
// on, and every read interrupted by a signal is tried again. The callers word
// the failures themselves, from the step and its errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace core {

// Reads of a regular file take no notice of O_NONBLOCK.
inline constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

enum class ReadStep { Open, Inspect, NotRegular, TooLarge, Read };

struct ReadFailure {
    ReadStep step = ReadStep::Open;
    // The errno of the failed call; EISDIR (a folder) or EINVAL for what is
    // not a regular file, EFBIG for one above the limit.
    int error = 0;
};

// A regular file open for reading, or why there is none.
struct OpenedFile {
    UniqueFd fd;
    struct stat st {};
    ReadFailure failure;  // when fd is empty
    explicit operator bool() const { return static_cast<bool>(fd); }
};

// No more bytes than this, or any number for zero. A file's size as its
// metadata gives it may lie (a /proc file says 0 and never ends), so the
// limit is kept by counting what is read as well.
struct SizeLimit {
    off_t largest = 0;
};

// Takes the result of an open call (-1 with errno set for a failed one) and
// keeps it when it is a regular file within the limit.
OpenedFile inspect_opened(int fd, SizeLimit limit = {});

// openat with kReadFlags and `extra_flags`, then inspect_opened.
OpenedFile open_regular(int dirfd, const char* path, int extra_flags = 0, SizeLimit limit = {});

// One read of at most `size` bytes: the count, or -1 with errno set.
ssize_t read_some(int fd, void* buffer, std::size_t size);

// Reads from the current position to the end through `buffer`, handing on
// every piece: 0, or the errno of the read that failed.
template <class Piece>
int read_pieces(int fd, char* buffer, std::size_t size, Piece&& piece) {
    for (;;) {
        const ssize_t n = read_some(fd, buffer, size);
        if (n < 0) return errno;
        if (n == 0) return 0;
        piece(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

// The rest of the descriptor appended to `out`: 0, the read's errno, or EFBIG
// as soon as more than the limit's bytes have come (nothing further is read;
// `out` then holds at most a read buffer's 8 KiB more than the limit).
int read_rest(int fd, std::string& out, SizeLimit limit);

// A whole regular file's bytes, or why not.
struct FileText {
    std::string bytes;
    ReadFailure failure;
    bool ok = false;
    explicit operator bool() const { return ok; }
};

FileText read_regular_file(const char* path, SizeLimit limit);

}  // namespace core

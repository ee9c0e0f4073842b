/*
 * Opens files without blocking and reads them with checks. open_regular opens the path with openat
 * and passes the descriptor to inspect_opened, which keeps it only for a regular file within the
 * size limit. read_rest and read_regular_file then read to the end through read_some, which
 * repeats any read interrupted by EINTR.
 */
#include "core/file_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace core {

namespace {

OpenedFile failed(ReadStep step, int error) {
    OpenedFile out;
    out.failure = {step, error};
    return out;
}

}  // namespace

OpenedFile inspect_opened(int fd, SizeLimit limit) {
    if (fd < 0) return failed(ReadStep::Open, errno);
    OpenedFile file;
    // The descriptor is owned before fstat, so each early return below closes it when file is
    // destroyed.
    file.fd.reset(fd);
    if (::fstat(fd, &file.st) != 0) return failed(ReadStep::Inspect, errno);
    if (!S_ISREG(file.st.st_mode)) return failed(ReadStep::NotRegular, S_ISDIR(file.st.st_mode) ? EISDIR : EINVAL);
    if (limit.largest > 0 && file.st.st_size > limit.largest) return failed(ReadStep::TooLarge, EFBIG);
    return file;
}

OpenedFile open_regular(int dirfd, const char* path, int extra_flags, SizeLimit limit) {
    return inspect_opened(::openat(dirfd, path, kReadFlags | extra_flags), limit);
}

ssize_t read_some(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int read_rest(int fd, std::string& out, SizeLimit limit) {
    char buffer[8192];
    // Whole buffers are asked for (some /proc files refuse a read of any
    // other size), and the first byte past the limit ends the reading.
    const std::size_t most = limit.largest > 0 ? static_cast<std::size_t>(limit.largest) : SIZE_MAX;
    // Testing got <= most lets one read cross the limit and be caught. With a 100-byte limit, a
    // 150-byte file comes in one read, got exceeds most and EFBIG is returned. A file of exactly
    // 100 bytes reads 100, then 0, and returns 0.
    for (std::size_t got = 0; got <= most;) {
        const ssize_t n = read_some(fd, buffer, sizeof buffer);
        if (n < 0) return errno;
        if (n == 0) return 0;
        out.append(buffer, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    return EFBIG;
}

FileText read_regular_file(const char* path, SizeLimit limit) {
    FileText text;
    OpenedFile file = open_regular(AT_FDCWD, path, 0, limit);
    if (!file) {
        text.failure = file.failure;
        return text;
    }
    if (const int e = read_rest(file.fd.get(), text.bytes, limit); e != 0) {
        text.failure = {e == EFBIG ? ReadStep::TooLarge : ReadStep::Read, e};
        return text;
    }
    text.ok = true;
    return text;
}

}  // namespace core

/*
 * TargetFolder::create splits the path into parent folders and a name, then walks the parents one
 * component at a time, making each with mkdirat and reopening the prefix from the game folder
 * through openat2. PartFile::open works in a duplicate of that folder's descriptor and creates
 * "<name>.part" exclusively; write feeds both the hash and the file; commit copies the old
 * target's permission bits, closes, and renames over the name. Until commit succeeds, the
 * destructor removes the temporary file.
 */
#include "gamefiles/download_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmor::gamefiles {

namespace {

std::string sys_error() { return std::strerror(errno); }

int open_dir_beneath(int root, const std::string& rel) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH fails any resolution, through ".." or a link, that leaves the game folder;
    // RESOLVE_NO_MAGICLINKS refuses magic links along the way.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // An empty path opens the game folder itself as ".".
    return static_cast<int>(::syscall(SYS_openat2, root, rel.empty() ? "." : rel.c_str(), &how, sizeof how));
}

}  // namespace

core::Result<TargetFolder> TargetFolder::create(const GameFolder& root, const std::string& rel_path) {
    auto slash = rel_path.rfind('/');
    std::string parent = slash == std::string::npos ? "" : rel_path.substr(0, slash);
    std::string name = slash == std::string::npos ? rel_path : rel_path.substr(slash + 1);
    // "a/b/" gives an empty name and "a/." gives "."; both are refused before any folder is made.
    if (name.empty() || name == ".") return core::err("Invalid file path: " + rel_path);
    int cur = open_dir_beneath(root.fd(), "");
    if (cur < 0) return core::err(sys_error());
    // One folder at a time: each mkdirat names a single entry inside a folder
    // already known to lie beneath the game folder.
    std::size_t start = 0;
    while (start < parent.size()) {
        std::size_t end = parent.find('/', start);
        if (end == std::string::npos) end = parent.size();
        std::string comp = parent.substr(start, end - start);
        if (!comp.empty() && comp != ".") {
            // EEXIST passes so existing folders and links to folders are reused; an existing entry
            // that is not a folder fails at the O_DIRECTORY open that follows.
            if (::mkdirat(cur, comp.c_str(), 0777) != 0 && errno != EEXIST) {
                auto e = sys_error();
                ::close(cur);
                return core::err(e);
            }
            // The whole prefix is resolved again from the game folder, not from cur: for
            // "maps/x/y.pak" it opens "maps", then "maps/x", each under the beneath rule.
            int next = open_dir_beneath(root.fd(), parent.substr(0, end));
            if (next < 0) {
                auto e = sys_error();
                ::close(cur);
                return core::err(e);
            }
            ::close(cur);
            cur = next;
        }
        start = end + 1;
    }
    return TargetFolder(cur, name);
}

TargetFolder::~TargetFolder() {
    if (fd_ >= 0) ::close(fd_);
}

core::Result<PartFile> PartFile::open(const TargetFolder& folder) {
    // A duplicate, so the PartFile owns a descriptor of its own apart from the TargetFolder.
    int dirfd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (dirfd < 0) return core::err(sys_error());
    std::string part = folder.name() + ".part";
    ::unlinkat(dirfd, part.c_str(), 0);
    int fd = ::openat(dirfd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        auto e = sys_error();
        ::close(dirfd);
        return core::err(e);
    }
    return PartFile(dirfd, folder.name(), fd);
}

PartFile::PartFile(PartFile&& o) noexcept
    : dirfd_(o.dirfd_), name_(std::move(o.name_)), fd_(o.fd_), hash_(std::move(o.hash_)), committed_(o.committed_) {
    o.dirfd_ = -1;
    o.fd_ = -1;
}

PartFile::~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (dirfd_ >= 0) {
        if (!committed_) ::unlinkat(dirfd_, (name_ + ".part").c_str(), 0);
        ::close(dirfd_);
    }
}

core::Status PartFile::write(const char* data, std::size_t size) {
    hash_.update(data, size);
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        // Interrupted writes are retried and short writes continue with the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return core::err(sys_error());
        if (n == 0) return core::err("failed to write whole buffer");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

core::Status PartFile::commit() {
    struct stat old;
    // Only an existing regular target passes on its mode bits; otherwise the file keeps 0666 less
    // the umask.
    if (::fstatat(dirfd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_, old.st_mode & 07777);
    // fd_ becomes -1 either way so the destructor does not close it again, and since committed_
    // stays false the temporary file is removed.
    if (::close(fd_) != 0) {
        fd_ = -1;
        return core::err(sys_error());
    }
    fd_ = -1;
    // Both names lie in one folder, so the rename replaces the target in one step; on failure the
    // destructor removes the temporary file.
    if (::renameat(dirfd_, (name_ + ".part").c_str(), dirfd_, name_.c_str()) != 0) return core::err(sys_error());
    committed_ = true;
    return {};
}

}  // namespace velmor::gamefiles

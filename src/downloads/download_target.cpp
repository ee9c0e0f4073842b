#include "downloads/download_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/unique_fd.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/temporary_name.h"

namespace velmor::downloads {

namespace {

// A link chain longer than this is taken for a loop, as the system does.
constexpr int kMaxLinks = 40;

std::string sys_error() { return std::strerror(errno); }

// The text of a link that the player's folder holds but that cannot be
// written through; the system's own text for any other failure.
std::string link_failure(const std::string& rel_path, const std::string& link, int err) {
    if (err == ENOENT) return "Cannot write " + rel_path + ": the link " + link + " leads nowhere";
    if (err == EXDEV) return "Cannot write " + rel_path + ": the link " + link + " leads into /proc";
    return std::strerror(err);
}

// An O_PATH descriptor of `path` below `dir`, opened the way the check opens
// the player's files (`flags`: O_DIRECTORY or 0). A magic link of /proc on
// the way fails with EXDEV, told apart from a loop of links (ELOOP both) by
// the system's plain open, which follows it.
int open_path_checked(int dir, const char* path, int flags) {
    flags |= O_PATH | O_CLOEXEC;
    const int fd = gamefiles::open_in_folder(dir, path, flags);
    if (fd >= 0 || errno != ELOOP) return fd;
    const bool magic = core::UniqueFd{::openat(dir, path, flags)}.get() >= 0;
    errno = magic ? EXDEV : ELOOP;
    return -1;
}

int open_folder_checked(int dir, const char* path) { return open_path_checked(dir, path, O_DIRECTORY); }

bool is_link(int dir, const char* name) {
    struct stat st;
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Follows a link at `name` in `dir` to the folder and name it leads to, as
// the system would when the name is opened for writing. `rel_path` names the
// link in the errors.
core::Status follow_final_links(core::UniqueFd& dir, std::string& name, const std::string& rel_path) {
    if (!is_link(dir.get(), name.c_str())) return {};
    // The whole chain first, by the check's rule: a magic link anywhere in it
    // is refused before anything is created.
    if (core::UniqueFd probe{open_path_checked(dir.get(), name.c_str(), 0)}; !probe && errno == EXDEV)
        return core::err(link_failure(rel_path, rel_path, EXDEV));
    for (int hops = 0;; ++hops) {
        if (!is_link(dir.get(), name.c_str())) return {};
        if (hops == kMaxLinks) return core::err(std::strerror(ELOOP));
        char buf[PATH_MAX];
        const ssize_t n = ::readlinkat(dir.get(), name.c_str(), buf, sizeof buf - 1);
        if (n < 0) return core::err(sys_error());
        std::string to(buf, static_cast<std::size_t>(n));
        while (to.size() > 1 && to.back() == '/') to.pop_back();
        const auto slash = to.rfind('/');
        if (slash == std::string::npos) {
            name = to;
            continue;
        }
        const std::string folder = slash == 0 ? "/" : to.substr(0, slash);
        core::UniqueFd next{open_folder_checked(dir.get(), folder.c_str())};
        if (!next) return core::err(link_failure(rel_path, rel_path, errno));
        std::swap(dir, next);
        name = to.substr(slash + 1);
    }
}

}  // namespace

core::Result<TargetFolder> TargetFolder::create(const gamefiles::GameFolder& root, const std::string& rel_path) {
    auto slash = rel_path.rfind('/');
    std::string parent = slash == std::string::npos ? "" : rel_path.substr(0, slash);
    std::string name = slash == std::string::npos ? rel_path : rel_path.substr(slash + 1);
    if (name.empty() || name == ".") return core::err("Invalid file path: " + rel_path);
    core::UniqueFd cur{open_folder_checked(root.fd(), ".")};
    if (!cur) return core::err(sys_error());
    // One folder at a time: each mkdirat names a single entry of a folder
    // already open, and the player's links among them are followed.
    std::size_t start = 0;
    while (start < parent.size()) {
        std::size_t end = parent.find('/', start);
        if (end == std::string::npos) end = parent.size();
        const std::string comp = parent.substr(start, end - start);
        if (!comp.empty() && comp != ".") {
            if (::mkdirat(cur.get(), comp.c_str(), 0777) != 0 && errno != EEXIST) return core::err(sys_error());
            core::UniqueFd next{open_folder_checked(cur.get(), comp.c_str())};
            if (!next) {
                const int err = errno;
                if (!is_link(cur.get(), comp.c_str())) return core::err(std::strerror(err));
                return core::err(link_failure(rel_path, parent.substr(0, end), err));
            }
            std::swap(cur, next);
        }
        start = end + 1;
    }
    if (auto st = follow_final_links(cur, name, rel_path); !st) return core::err(st.error());
    struct stat st;
    if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return core::err("Cannot write " + rel_path + ": it is not a regular file");
    return TargetFolder(cur.release(), name);
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes `name` from `dirfd` if it is a leftover: a regular file that no
// running download holds its lock on. The lock is kept while the name is
// removed, so a download that meanwhile opened it finds it gone.
void remove_if_left_over(int dirfd, const char* name) {
    core::UniqueFd f{::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat held, now;
    if (!f || ::fstat(f.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
    // Held by a download now running, here or in another launcher; where the
    // file system gives no locks, nothing can be told and nothing is removed.
    if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, now)) ::unlinkat(dirfd, name, 0);
}

}  // namespace

void LeftoverSweep::sweep(int dirfd) {
    struct stat st;
    if (::fstat(dirfd, &st) != 0 || !swept_.emplace(st.st_dev, st.st_ino).second) return;
    core::UniqueFd listing{::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!listing) return;
    DIR* d = ::fdopendir(listing.get());
    if (!d) return;
    listing.release();  // closedir closes it
    while (const dirent* e = ::readdir(d))
        if (gamefiles::is_temporary_name(e->d_name)) remove_if_left_over(dirfd, e->d_name);
    ::closedir(d);
}

core::Result<PartFile> PartFile::open(const TargetFolder& folder) {
    core::UniqueFd dirfd{::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0)};
    if (!dirfd) return core::err(sys_error());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = gamefiles::temporary_name(folder.name());
        core::UniqueFd fd{
            ::openat(dirfd.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
        if (!fd) {
            if (errno == EEXIST) continue;
            return core::err(sys_error());
        }
        // Locked for as long as it is written, so that another download's
        // sweep leaves it alone. A sweep may have taken the name in the moment
        // before the lock: then it is gone, and another name is tried.
        while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat mine, named;
        if (::fstat(fd.get(), &mine) == 0 &&
            (::fstatat(dirfd.get(), temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(mine, named)))
            continue;
        // The lock belongs to the open file, not the descriptor: a second
        // descriptor keeps it after the written one is closed, until the
        // rename is done.
        core::UniqueFd lock{::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)};
        if (!lock) {
            const std::string e = sys_error();
            ::unlinkat(dirfd.get(), temp.c_str(), 0);
            return core::err(e);
        }
        return PartFile(std::move(dirfd), folder.name(), std::move(temp), std::move(fd), std::move(lock));
    }
    return core::err(std::strerror(EEXIST));
}

PartFile::~PartFile() {
    if (dirfd_ && !committed_) ::unlinkat(dirfd_.get(), temp_.c_str(), 0);
}

core::Status PartFile::write(const char* data, std::size_t size) {
    hash_.update(data, size);
    while (size > 0) {
        ssize_t n = ::write(fd_.get(), data, size);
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
    if (::fstatat(dirfd_.get(), target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_.get(), old.st_mode & 07777);
    // A write that fails only on close (a full disk over the network) fails
    // here, before the target is replaced.
    if (const int e = fd_.close(); e != 0) return core::err(std::strerror(e));
    if (::renameat(dirfd_.get(), temp_.c_str(), dirfd_.get(), target_.c_str()) != 0) return core::err(sys_error());
    committed_ = true;
    lock_.reset();
    return {};
}

}  // namespace velmor::downloads

#include "downloads/download_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/unique_fd.h"
#include "gamefiles/folder_walk.h"
#include "gamefiles/temporary_name.h"

namespace velmor::downloads {

namespace {

std::string sys_error() { return std::strerror(errno); }

// Heads the texts of a target the walk cannot reach.
constexpr std::string_view kCannotWrite = "Cannot write";

// The folder `name` names in `dir`, the player's links followed; `link`
// names it in the errors.
core::Result<core::UniqueFd> open_folder(int dir, const std::string& name, const std::string& rel_path,
                                         const std::string& link) {
    gamefiles::FolderWalk w = gamefiles::walk_in_folder(dir, name);
    if (w) {
        core::UniqueFd folder{::openat(w.folder.get(), w.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (folder) return folder;
        w.error = errno;
    }
    return core::err(gamefiles::walk_failure(kCannotWrite, rel_path, link, w));
}

}  // namespace

core::Result<TargetFolder> TargetFolder::create(const gamefiles::GameFolder& root, const std::string& rel_path) {
    auto slash = rel_path.rfind('/');
    std::string parent = slash == std::string::npos ? "" : rel_path.substr(0, slash);
    std::string name = slash == std::string::npos ? rel_path : rel_path.substr(slash + 1);
    if (name.empty() || name == ".") return core::err("Invalid file path: " + rel_path);
    core::UniqueFd cur{::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0)};
    if (!cur) return core::err(sys_error());
    // One folder at a time: each mkdirat names a single entry of a folder
    // already open, and the player's links among them are followed by the
    // walk, which judges every folder it holds.
    std::size_t start = 0;
    while (start < parent.size()) {
        std::size_t end = parent.find('/', start);
        if (end == std::string::npos) end = parent.size();
        const std::string comp = parent.substr(start, end - start);
        if (!comp.empty() && comp != ".") {
            if (::mkdirat(cur.get(), comp.c_str(), 0777) != 0 && errno != EEXIST) return core::err(sys_error());
            auto next = open_folder(cur.get(), comp, rel_path, parent.substr(0, end));
            if (!next) return core::err(next.error());
            cur = std::move(*next);
        }
        start = end + 1;
    }
    // The file is then created and renamed within the folder the walk
    // reached, so it lands where the walk judged, whatever a link says by then.
    gamefiles::FolderWalk target = gamefiles::walk_in_folder(cur.get(), name);
    if (!target) return core::err(gamefiles::walk_failure(kCannotWrite, rel_path, rel_path, target));
    struct stat st;
    if (::fstatat(target.folder.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return core::err("Cannot write " + rel_path + ": it is not a regular file");
    return TargetFolder(target.folder.release(), std::move(target.name));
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

void LeftoverSweep::keep_listed(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (gamefiles::is_temporary_name(name)) kept_.emplace(name);
}

void LeftoverSweep::sweep(int dirfd) {
    struct stat st;
    if (::fstat(dirfd, &st) != 0 || !swept_.emplace(st.st_dev, st.st_ino).second) return;
    core::UniqueFd listing{::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!listing) return;
    DIR* d = ::fdopendir(listing.get());
    if (!d) return;
    listing.release();  // closedir closes it
    while (const dirent* e = ::readdir(d))
        if (gamefiles::is_temporary_name(e->d_name) && !kept_.contains(std::string_view(e->d_name)))
            remove_if_left_over(dirfd, e->d_name);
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

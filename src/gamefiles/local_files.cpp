/*
 * Answers stat() for hash-list paths relative to a game folder descriptor, caching one O_PATH
 * descriptor per parent folder so each further file in that folder costs a single fstatat. stat()
 * records the path, the folder descriptor and any descriptor it had to open, and open_last()
 * reuses that state, so it must follow the stat() it refers to.
 */
#include "gamefiles/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gamefiles/file_hash.h"
#include "gamefiles/folder_walk.h"

namespace velmor::gamefiles {

void LocalFiles::drop_opened() { opened_.reset(); }

int LocalFiles::folder(const std::string& parent) {
    auto it = folders_.find(parent);
    if (it != folders_.end()) return it->second.get();
    // A folder that does not open is remembered as such: every file under it
    // is missing.
    const int fd = open_in_folder(root_, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folders_.emplace(parent, core::UniqueFd(fd));
    return fd;
}

// The general road: the whole path resolved and opened, following the
// player's links.
bool LocalFiles::stat_by_open(struct stat& st) {
    opened_.reset(open_regular_file(root_, path_.c_str(), true, &st));
    dir_ = -1;
    return static_cast<bool>(opened_);
}

bool LocalFiles::stat(std::string_view path, struct stat& st) {
    drop_opened();
    if (root_ < 0) return false;
    path_.assign(path);
    const std::size_t slash = path_.rfind('/');
    name_at_ = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path_).substr(name_at_);
    // A path ending in "/" or "." has no plain last name to look up in a folder, so the whole path
    // is opened instead.
    if (name.empty() || name == ".") return stat_by_open(st);
    if (slash == std::string::npos) {
        dir_ = root_;
    } else {
        parent_.assign(path_, 0, slash);
        dir_ = parent_.empty() ? root_ : folder(parent_);
        if (dir_ < 0) return false;
    }
    if (::fstatat(dir_, path_.c_str() + name_at_, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // fstatat did not follow the link, so a link takes the slower open path to reach what it
    // points to.
    if (S_ISLNK(st.st_mode)) return stat_by_open(st);
    return S_ISREG(st.st_mode);
}

int LocalFiles::open_last() {
    if (opened_) return opened_.release();
    if (dir_ < 0) return -1;
    return open_regular_file(dir_, path_.c_str() + name_at_, true);
}

}  // namespace velmor::gamefiles

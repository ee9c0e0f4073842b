/*
 * Walks a folder depth-first with opendir and readdir, handing out one entry per next() call. A
 * stack of open folder handles holds the walk's position. Failures to open or list a folder are
 * queued in pending_ or returned at once as error items, and the walk goes on. The root is
 * reported first, followed through a link. Below it, entries are typed from the listing, and lstat
 * is used only when the listing gives no type.
 */
#include "hashlist/hash_list_walker.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmor::hashlist {
namespace {

using std::filesystem::file_type;

// Error items carry the unknown type, and their text names the full path.
WalkItem error_item(const std::string& path, const std::string& relative, int err) {
    return WalkItem{path, relative, "Cannot read " + path + ": " + std::strerror(err), file_type::unknown};
}

file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return file_type::regular;
    if (S_ISDIR(mode)) return file_type::directory;
    if (S_ISLNK(mode)) return file_type::symlink;
    if (S_ISFIFO(mode)) return file_type::fifo;
    if (S_ISSOCK(mode)) return file_type::socket;
    if (S_ISCHR(mode)) return file_type::character;
    if (S_ISBLK(mode)) return file_type::block;
    return file_type::unknown;
}

// If lstat fails, the entry is still reported but typed unknown rather than as an error.
file_type type_of(const dirent& entry, const std::string& path) {
    switch (entry.d_type) {
        case DT_REG: return file_type::regular;
        case DT_DIR: return file_type::directory;
        case DT_LNK: return file_type::symlink;
        case DT_FIFO: return file_type::fifo;
        case DT_SOCK: return file_type::socket;
        case DT_CHR: return file_type::character;
        case DT_BLK: return file_type::block;
        default: break;
    }
    // Some file systems do not say; ask without following a link.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return file_type::unknown;
    return type_of(st.st_mode);
}

}  // namespace

FolderWalker::FolderWalker(std::string root) : root_(std::move(root)) {}

// Closes the folders still open when a walk is dropped before its end.
FolderWalker::~FolderWalker() {
    for (auto& open : stack_) ::closedir(open.dir);
}

// An unopenable folder is still returned as an item first; its error follows on the next call,
// through pending_.
void FolderWalker::enter(const std::string& path, const std::string& relative) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        pending_.push_back(error_item(path, relative, errno));
        return;
    }
    stack_.push_back(Open{dir, path, relative});
}

std::optional<WalkItem> FolderWalker::next() {
    // Queued errors go out before any further listing.
    if (!pending_.empty()) {
        WalkItem item = std::move(pending_.front());
        pending_.pop_front();
        return item;
    }
    // A root that is not a folder is still reported with its type, and nothing is walked below it.
    if (!root_done_) {
        root_done_ = true;
        // The folder itself is followed when it is a link: a player's game
        // folder may well be one.
        struct stat st;
        if (::stat(root_.c_str(), &st) != 0) return error_item(root_, "", errno);
        const file_type type = type_of(st.st_mode);
        if (type == file_type::directory) enter(root_, "");
        // The root is entered before it is returned, so its contents follow it directly.
        return WalkItem{root_, "", "", type};
    }
    while (!stack_.empty()) {
        Open& top = stack_.back();
        // readdir returns null both at the end and on failure; errno, cleared here, is what tells
        // them apart.
        errno = 0;
        const dirent* entry = ::readdir(top.dir);
        if (!entry) {
            const int err = errno;
            // The listing broke off or ended: either way this folder is done.
            WalkItem failed = err ? error_item(top.path, top.relative, err) : WalkItem{};
            ::closedir(top.dir);
            stack_.pop_back();
            if (err) return failed;
            continue;
        }
        const char* name = entry->d_name;
        // The listing's own "." and ".." entries are skipped, or the walk would never end.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        WalkItem item;
        item.path = top.path + "/" + name;
        // Children of the root get no leading slash, e.g. "Binaries" rather than "/Binaries".
        item.relative = top.relative.empty() ? std::string(name) : top.relative + "/" + name;
        item.type = type_of(*entry, item.path);
        // Links are listed, never entered.
        if (item.type == file_type::directory) enter(item.path, item.relative);
        return item;
    }
    return std::nullopt;
}

}  // namespace velmor::hashlist

/*
 * Follows hash-list paths below a folder descriptor, following the player's links while refusing
 * anything on /proc's file system. open_in_folder tries openat2 first and, only when the kernel
 * lacks it, falls back to open_by_walk, which calls walk_in_folder. The walk keeps a stack of
 * names still to look up and holds an O_PATH descriptor of the current folder; each link's target
 * names are pushed onto that stack. walk_failure and open_failure turn a failed walk or open into
 * the text the player reads, and open_failure walks again only to explain an ELOOP.
 */
#include "gamefiles/folder_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor::gamefiles {

namespace {

// A chain longer than this is taken for a loop, as the kernel does.
constexpr int kMaxLinks = 40;

// Emptying folder makes the walk test false; the error is the one the caller passes in.
FolderWalk stopped(FolderWalk& w, int error) {
    w.folder.reset();
    w.error = error;
    return std::move(w);
}

FolderWalk stopped_in_proc(FolderWalk& w) {
    w.into_proc = true;
    return stopped(w, ELOOP);
}

// 1 when `fd` lies on /proc's file system, 0 when not, -1 with errno set
// when that cannot be told (then nothing is followed from it).
int on_proc(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return -1;
    return fs.f_type == PROC_SUPER_MAGIC ? 1 : 0;
}

// A walk may end with a folder descriptor only when that folder is not on /proc; when this cannot
// be told, the error comes from fstatfs.
FolderWalk ended(FolderWalk& w, core::UniqueFd folder, std::string name) {
    if (const int proc = on_proc(folder.get()); proc != 0) return proc > 0 ? stopped_in_proc(w) : stopped(w, errno);
    w.folder = std::move(folder);
    w.name = std::move(name);
    return std::move(w);
}

// Pushes the names of `text` so that its first name is taken next; a text
// that ends in "/" leaves an empty last name, which asks for a folder. The
// leading "/" of an absolute text is the caller's.
void push_names(std::vector<std::string>& todo, std::string_view text) {
    // For example, "/a/b/" loses its "/", splits into "a", "b" and "", and is pushed as "", "b",
    // "a", so "a" is popped first.
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        names.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) todo.emplace_back(*it);
}

}  // namespace

FolderWalk walk_in_folder(int dirfd, std::string_view path) {
    FolderWalk w;
    // Starting from a descriptor of our own keeps dirfd with the caller and lets cur be replaced
    // step by step.
    core::UniqueFd cur{::openat(dirfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (!cur) return stopped(w, errno);
    std::vector<std::string> todo;
    push_names(todo, path);
    int links = 0;
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        // Worked out after the pop, because a link's names pushed later turn the current name back
        // into one that is not last.
        const bool last = todo.empty();
        // Empty names from "//" and "." names are skipped, unless one is last; then the current
        // folder itself is the end.
        if (name.empty() || name == ".") {
            if (last) return ended(w, std::move(cur), ".");
            continue;
        }
        // O_PATH with O_NOFOLLOW opens a link itself, so it can be judged before it is followed.
        core::UniqueFd entry{::openat(cur.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
        if (!entry) {
            // A missing last name still ends the walk, so the caller can create it.
            if (last && errno == ENOENT) return ended(w, std::move(cur), std::move(name));
            return stopped(w, errno);
        }
        struct stat st {};
        if (::fstat(entry.get(), &st) != 0) return stopped(w, errno);
        if (S_ISLNK(st.st_mode)) {
            w.via_link = true;
            // Each link followed counts, across the whole walk, not per chain.
            if (++links > kMaxLinks) return stopped(w, ELOOP);
            if (const int proc = on_proc(cur.get()); proc != 0)
                return proc > 0 ? stopped_in_proc(w) : stopped(w, errno);
            char text[PATH_MAX];
            // The link that was looked at, read through its own descriptor.
            const ssize_t n = ::readlinkat(entry.get(), "", text, sizeof text);
            if (n < 0) return stopped(w, errno);
            if (n == 0) return stopped(w, ENOENT);
            // A text that fills the whole buffer may be cut short, so it is refused.
            if (static_cast<std::size_t>(n) == sizeof text) return stopped(w, ENAMETOOLONG);
            // An absolute target starts again at "/"; a relative one is followed from cur, the
            // folder holding the link.
            if (text[0] == '/') {
                cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!cur) return stopped(w, errno);
            }
            push_names(todo, std::string_view(text, static_cast<std::size_t>(n)));
            continue;
        }
        if (last) return ended(w, std::move(cur), std::move(name));
        // Any name before the last must be a folder.
        if (!S_ISDIR(st.st_mode)) return stopped(w, ENOTDIR);
        cur = std::move(entry);
    }
    return ended(w, std::move(cur), ".");
}

int open_by_walk(int dirfd, const char* path, int flags) {
    FolderWalk w = walk_in_folder(dirfd, path);
    if (!w) {
        errno = w.error;
        return -1;
    }
    // The walk left the name with no link when it looked; O_NOFOLLOW keeps a link that appeared
    // there since from being followed.
    const int fd = ::openat(w.folder.get(), w.name.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 || (flags & O_PATH) == 0) return fd;
    // With O_PATH a link is opened itself: one that took the name since the
    // walk looked is not followed.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode)) return fd;
    ::close(fd);
    errno = ELOOP;
    return -1;
}

int open_in_folder(int dirfd, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 still follows ordinary links; only magic ones are refused here.
    how.resolve = RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, dirfd, path, &how, sizeof how));
    // The walk is used only when the kernel lacks openat2, not when openat2 fails in any other
    // way.
    if (fd < 0 && errno == ENOSYS) fd = open_by_walk(dirfd, path, flags);
    if (fd < 0) return fd;
    if (const int proc = on_proc(fd); proc != 0) {
        // The error is worked out before close, which could overwrite errno.
        const int e = proc > 0 ? ELOOP : errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

std::string walk_failure(std::string_view action, const std::string& rel_path, const std::string& link,
                         const FolderWalk& w) {
    const std::string head = std::string(action) + " " + rel_path + ": ";
    // Without a link on the way, the system's text is given alone, with no head.
    if (!w.via_link) return w.into_proc ? head + "its folder lies in /proc" : std::strerror(w.error);
    const std::string the_link = head + "the link " + link;
    if (w.into_proc) return the_link + " leads into /proc";
    if (w.error == ENOENT) return the_link + " leads nowhere";
    if (w.error == ELOOP) return the_link + " is a loop of links";
    return the_link + " cannot be followed: " + std::strerror(w.error);
}

std::string open_failure(std::string_view action, int dirfd, const std::string& rel_path, int error) {
    std::string plain = std::string(action) + " " + rel_path + ": " + std::strerror(error);
    // Only ELOOP is re-walked, since loops and refusals of /proc both come back as ELOOP and only
    // the walk tells them apart.
    if (error != ELOOP) return plain;
    const FolderWalk w = walk_in_folder(dirfd, rel_path);
    // The whole path is named as the link, since the walk cannot tell which part was one.
    return !w && (w.into_proc || w.via_link) ? walk_failure(action, rel_path, rel_path, w) : plain;
}

}  // namespace velmor::gamefiles

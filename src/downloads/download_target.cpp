#include "downloads/download_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/unique_fd.h"
#include "gamefiles/file_hash.h"

namespace velmor::downloads {

namespace {

constexpr const char* kSuffix = ".velmor-part";
constexpr std::size_t kSuffixSize = 12;
constexpr std::size_t kRandomSize = 8;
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

// Cuts a name so that the temporary name stays within the system's limit,
// at a character boundary.
std::string name_part(const std::string& name) {
    constexpr std::size_t room = NAME_MAX - 1 - 1 - kRandomSize - kSuffixSize;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    return name.substr(0, cut);
}

std::string random_letters() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomSize];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string out(kRandomSize, 'a');
    for (std::size_t i = 0; i < kRandomSize; ++i) out[i] = kAlphabet[bytes[i] % 36];
    return out;
}

}  // namespace

bool is_temporary_name(const std::string& name) {
    if (name.size() < 1 + 1 + 1 + kRandomSize + kSuffixSize || name[0] != '.') return false;
    if (name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix) != 0) return false;
    const std::size_t random_at = name.size() - kSuffixSize - kRandomSize;
    if (name[random_at - 1] != '.') return false;
    for (std::size_t i = random_at; i < random_at + kRandomSize; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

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

TargetFolder::~TargetFolder() {
    if (fd_ >= 0) ::close(fd_);
}

void LeftoverSweep::sweep(int dirfd) {
    struct stat st;
    if (::fstat(dirfd, &st) != 0 || !swept_.emplace(st.st_dev, st.st_ino).second) return;
    const int listing = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!is_temporary_name(name)) continue;
        struct stat entry;
        if (::fstatat(dirfd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
            ::unlinkat(dirfd, name.c_str(), 0);
    }
    ::closedir(d);
}

core::Result<PartFile> PartFile::open(const TargetFolder& folder) {
    core::UniqueFd dirfd{::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0)};
    if (!dirfd) return core::err(sys_error());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = "." + name_part(folder.name()) + "." + random_letters() + kSuffix;
        const int fd = ::openat(dirfd.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return PartFile(dirfd.release(), folder.name(), std::move(temp), fd);
        if (errno != EEXIST) return core::err(sys_error());
    }
    return core::err(std::strerror(EEXIST));
}

PartFile::PartFile(PartFile&& o) noexcept
    : dirfd_(o.dirfd_),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(o.fd_),
      hash_(std::move(o.hash_)),
      committed_(o.committed_) {
    o.dirfd_ = -1;
    o.fd_ = -1;
}

PartFile::~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (dirfd_ >= 0) {
        if (!committed_) ::unlinkat(dirfd_, temp_.c_str(), 0);
        ::close(dirfd_);
    }
}

core::Status PartFile::write(const char* data, std::size_t size) {
    hash_.update(data, size);
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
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
    if (::fstatat(dirfd_, target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_, old.st_mode & 07777);
    if (::close(fd_) != 0) {
        fd_ = -1;
        return core::err(sys_error());
    }
    fd_ = -1;
    if (::renameat(dirfd_, temp_.c_str(), dirfd_, target_.c_str()) != 0) return core::err(sys_error());
    committed_ = true;
    return {};
}

}  // namespace velmor::downloads

#include "data_protection_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_protection.h"

namespace platform {

namespace {

std::string sys_error(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

std::string read_machine_id() {
    // dbus keeps a copy where systemd's file is missing.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[128];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n <= 0) continue;
        std::string id(buf, static_cast<std::size_t>(n));
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ' || id.back() == '\r')) id.pop_back();
        if (!id.empty()) return id;
    }
    return {};
}

core::Result<std::filesystem::path> data_home() {
    // XDG: a relative value is invalid and must be ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::filesystem::path(x);
    const char* home = std::getenv("HOME");
    std::string from_passwd;
    if (!home || home[0] != '/') {
        struct passwd pw{}, *found = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !pw.pw_dir)
            return core::err("Cannot find the home folder of the current user");
        from_passwd = pw.pw_dir;
        home = from_passwd.c_str();
    }
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace

core::Result<ProtectionScope> current_user_scope() {
    auto home = data_home();
    if (!home) return core::err(home.error());
    return ProtectionScope{*home / "velmor-launcher", read_machine_id(), getuid()};
}

namespace detail {

namespace {

// Makes `dir` and its missing parents as 0700 folders; the last one must be
// a real folder of ours.
core::Status ensure_private_dir(const std::filesystem::path& dir) {
    const uid_t uid = ::geteuid();
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return core::err(sys_error("Cannot create", partial));
    }
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0) return core::err(sys_error("Cannot inspect", dir));
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        return core::err("The key folder " + dir.string() + " is not a folder of the current user");
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return core::err(sys_error("Cannot restrict", dir));
    return {};
}

enum class Read { Found, Missing, Failed };

Read read_key_file(const std::filesystem::path& file, ProtectionKey& key, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Read::Missing;
        error = sys_error("Cannot open the key file", file);
        return Read::Failed;
    }
    struct stat st{};
    bool sound = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 st.st_size == static_cast<off_t>(key.size());
    ssize_t n = sound ? ::read(fd, key.data(), key.size()) : -1;
    ::close(fd);
    if (n != static_cast<ssize_t>(key.size())) {
        OPENSSL_cleanse(key.data(), key.size());
        error = "The key file " + file.string() + " is damaged or not the current user's";
        return Read::Failed;
    }
    return Read::Found;
}

// Writes a fresh key to a private temporary file and links it into place;
// link() fails when another run got there first, whose key then counts. The
// key file therefore never appears half-written.
core::Status create_key_file(const std::filesystem::path& file) {
    ProtectionKey fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
        return core::err("Cannot make a random key");
    std::string tmpl = file.string() + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());  // 0600, O_EXCL
    if (fd < 0) {
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return core::err(sys_error("Cannot create a key file in", file.parent_path()));
    }
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                   ::fsync(fd) == 0;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    int write_errno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(tmpl.c_str());
        errno = write_errno;
        return core::err(sys_error("Cannot write the key file", tmpl));
    }
    int linked = ::link(tmpl.c_str(), file.c_str());
    int link_errno = errno;
    ::unlink(tmpl.c_str());
    if (linked != 0 && link_errno != EEXIST) {
        errno = link_errno;
        return core::err(sys_error("Cannot store the key file", file));
    }
    if (int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

core::Result<ProtectionKey> load_key(const std::filesystem::path& dir, bool create) {
    const auto file = dir / std::string(DataProtector::kKeyFileName);
    ProtectionKey key{};
    std::string error;
    switch (read_key_file(file, key, error)) {
        case Read::Found: return key;
        case Read::Failed: return core::err(error);
        case Read::Missing: break;
    }
    if (!create) return core::err("No key has been made for the current user yet");
    if (auto st = ensure_private_dir(dir); !st) return core::err(st.error());
    if (auto st = create_key_file(file); !st) return core::err(st.error());
    if (read_key_file(file, key, error) != Read::Found)
        return core::err(error.empty() ? "The key file " + file.string() + " vanished" : error);
    return key;
}

}  // namespace detail
}  // namespace platform

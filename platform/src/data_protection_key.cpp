#include "data_protection_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console_lines.h"
#include "core/file_reader.h"
#include "core/log.h"
#include "core/unique_fd.h"
#include "platform/data_protection.h"
#include "platform/user_folders.h"

namespace platform {

namespace {

std::string sys_error(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

std::string read_machine_id() {
    // dbus keeps a copy where systemd's file is missing.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const core::UniqueFd fd{::open(path, O_RDONLY | O_CLOEXEC)};
        if (!fd) continue;
        char buf[128];
        const ssize_t n = core::read_some(fd.get(), buf, sizeof buf);
        if (n <= 0) continue;
        std::string id(buf, static_cast<std::size_t>(n));
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ' || id.back() == '\r')) id.pop_back();
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace

core::Result<ProtectionScope> current_user_scope() {
    auto home = user_data_home();
    if (!home) return core::err(home.error());
    return ProtectionScope{*home / "velmor-launcher", read_machine_id(), getuid()};
}

namespace detail {

namespace {

constexpr std::string_view kLogTarget = core::log::kLauncherTarget;

bool open_to_others(mode_t mode) { return (mode & 077) != 0; }

// Makes `dir` and its missing parents as 0700 folders.
core::Status make_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return core::err(sys_error("Cannot create", partial));
    }
    return {};
}

// The key's warnings and refusals concern the player's own data (a session
// that needs a new sign-in, a folder the launcher will not use), so they go to
// standard error as well as the log, whose launcher records reach no sink.
void tell(core::log::Level level, const std::string& text) {
    core::log::write(level, kLogTarget, text);
    core::err_line(text);
}

core::Error refused(const std::string& why) {
    tell(core::log::Level::Error, why);
    return core::err(why);
}

// Opens the key folder and checks that it is the current user's. A link in
// its place (a data folder moved to another disk) is followed: the folder it
// leads to is the one checked, made private and used through the handle.
core::Result<int> open_key_dir(const std::filesystem::path& dir, mode_t& mode) {
    core::UniqueFd fd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!fd) {
        if (errno == ENOENT) return -1;
        return refused(errno == ELOOP || errno == ENOTDIR
                           ? "The key folder " + dir.string() + " is not a folder of the current user"
                           : sys_error("Cannot open the key folder", dir));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid())
        return refused("The key folder " + dir.string() + " is not a folder of the current user");
    mode = st.st_mode;
    return fd.release();
}

enum class Verdict { Sound, Missing, Exposed, WrongSize, Refused };

// Reads the key when the file is one the current user alone could have made
// and read; says why not otherwise. `error` gets the reason of a refusal.
Verdict inspect_key_file(int dir_fd, const std::filesystem::path& file, ProtectionKey& key, std::string& error) {
    // Non-blocking: a FIFO at the key's path must not hang the caller.
    const std::string name(DataProtector::kKeyFileName);
    core::OpenedFile opened = core::open_regular(dir_fd, name.c_str(), O_NOFOLLOW);
    if (!opened) {
        errno = opened.failure.error;
        switch (opened.failure.step) {
            case core::ReadStep::Open:
                if (errno == ENOENT) return Verdict::Missing;
                error = errno == ELOOP ? "The key file " + file.string() + " is refused: it is a link"
                                       : sys_error("Cannot open the key file", file);
                break;
            case core::ReadStep::Inspect: error = sys_error("Cannot inspect the key file", file); break;
            default: error = "The key file " + file.string() + " is refused: it is not a regular file"; break;
        }
        return Verdict::Refused;
    }
    const struct stat& st = opened.st;
    if (st.st_uid != ::geteuid()) {
        error = "The key file " + file.string() + " is refused: it belongs to another user";
        return Verdict::Refused;
    }
    if (open_to_others(st.st_mode)) return Verdict::Exposed;
    if (st.st_size != static_cast<off_t>(key.size())) return Verdict::WrongSize;
    if (core::read_some(opened.fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        OPENSSL_cleanse(key.data(), key.size());
        error = "The key file " + file.string() + " cannot be read";
        return Verdict::Refused;
    }
    return Verdict::Sound;
}

// Writes a fresh key to a private temporary file and renames it into place,
// so the key file never appears half-written.
core::Status store_fresh_key(const std::filesystem::path& file) {
    ProtectionKey fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return core::err("Cannot make a random key");
    std::string tmpl = file.string() + ".XXXXXX";
    core::UniqueFd fd{::mkstemp(tmpl.data())};  // 0600, O_EXCL
    if (!fd) {
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return core::err(sys_error("Cannot create a key file in", file.parent_path()));
    }
    bool written = ::fchmod(fd.get(), 0600) == 0 &&
                   ::write(fd.get(), fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                   ::fsync(fd.get()) == 0;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    int write_errno = errno;
    fd.reset();
    if (!written) {
        ::unlink(tmpl.c_str());
        errno = write_errno;
        return core::err(sys_error("Cannot write the key file", tmpl));
    }
    if (::rename(tmpl.c_str(), file.c_str()) != 0) {
        int rename_errno = errno;
        ::unlink(tmpl.c_str());
        errno = rename_errno;
        return core::err(sys_error("Cannot store the key file", file));
    }
    if (const core::UniqueFd dfd{::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)})
        ::fsync(dfd.get());
    return {};
}

}  // namespace

core::Result<ProtectionKey> load_key(const std::filesystem::path& dir, bool create) {
    const auto file = dir / std::string(DataProtector::kKeyFileName);
    mode_t dir_mode = 0;
    auto opened = open_key_dir(dir, dir_mode);
    if (!opened) return core::err(opened.error());
    if (*opened < 0) {
        if (!create) return core::err("No key has been made for the current user yet");
        if (auto st = make_private_dirs(dir); !st) return refused(st.error());
        opened = open_key_dir(dir, dir_mode);
        if (!opened) return core::err(opened.error());
        if (*opened < 0) return refused(sys_error("Cannot open the key folder", dir));
    }
    core::UniqueFd dir_fd(*opened);

    // Readers share the folder's lock; whoever repairs or creates the key
    // holds it alone, so every process ends up with the same key.
    ProtectionKey key{};
    std::string error;
    ::flock(dir_fd.get(), LOCK_SH);
    Verdict verdict = inspect_key_file(dir_fd.get(), file, key, error);
    if (verdict == Verdict::Sound && !open_to_others(dir_mode)) return key;
    OPENSSL_cleanse(key.data(), key.size());
    if (verdict == Verdict::Refused) return refused(error);
    if (verdict == Verdict::Missing && !create) return core::err("No key has been made for the current user yet");

    ::flock(dir_fd.get(), LOCK_EX);
    // A fresh look under the exclusive lock: another process may have mended
    // the key while this one waited.
    struct stat st {};
    const bool folder_was_open = ::fstat(dir_fd.get(), &st) == 0 && open_to_others(st.st_mode);
    if (folder_was_open) {
        if (::fchmod(dir_fd.get(), 0700) != 0) return refused(sys_error("Cannot restrict", dir));
        tell(core::log::Level::Warn, "The key folder " + dir.string() + " was open to other users; it is now 0700");
    }
    verdict = inspect_key_file(dir_fd.get(), file, key, error);
    if (verdict == Verdict::Sound && folder_was_open) {
        // Whatever key it held may have been read.
        OPENSSL_cleanse(key.data(), key.size());
        verdict = Verdict::Exposed;
    }
    switch (verdict) {
        case Verdict::Sound: return key;
        case Verdict::Refused: return refused(error);
        case Verdict::Exposed:
            tell(core::log::Level::Warn, "The key in " + file.string() +
                                             " was open to other users; it is replaced by a fresh one, and stored "
                                             "sessions need a new sign-in");
            break;
        case Verdict::WrongSize:
            tell(core::log::Level::Warn, "The key file " + file.string() +
                                             " has the wrong size; it is replaced by a fresh key, and stored sessions "
                                             "need a new sign-in");
            break;
        case Verdict::Missing: break;
    }
    if (auto stored = store_fresh_key(file); !stored) return refused(stored.error());
    if (inspect_key_file(dir_fd.get(), file, key, error) != Verdict::Sound)
        return refused(error.empty() ? "The key file " + file.string() + " vanished" : error);
    return key;
}

}  // namespace detail
}  // namespace platform

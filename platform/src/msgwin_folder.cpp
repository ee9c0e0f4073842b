// The private window folder, window records and enumeration.
#include "msgwin_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/file_reader.h"

#include "platform/user_folders.h"

namespace platform::msgwin {
namespace detail {
namespace {

// Gives exactly 16 zero-padded lowercase hex digits, e.g. handle 0x2a becomes "000000000000002a".
// parse_record_name depends on this fixed width to turn file names back into handles.
std::string hex_name(Hwnd hwnd) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, hwnd);
    return buf;
}

// Creates the folder if missing; accepts it only as a real folder of ours
// that nobody else can enter.
core::Status ensure_private_folder(const std::string& path) {
    // Every window's socket lives in it, and a socket's path has a fixed room.
    if (path.size() + socket_path("", 0).size() >= sizeof(sockaddr_un::sun_path))
        return core::err("Window folder " + path + " is too long for a window socket");
    // An existing folder is accepted here, so the checks below apply both to a folder made just
    // now and to one found already in place.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return core::err("Failed to create window folder " + path + ": " + std::strerror(errno));
    struct stat st {};
    // lstat rather than stat: a link standing in the folder's place is seen as a link, not
    // followed, so it fails the folder test below.
    if (::lstat(path.c_str(), &st) != 0)
        return core::err("Failed to inspect window folder " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return core::err("Window folder " + path + " is not a folder");
    if (st.st_uid != ::geteuid())
        return core::err("Window folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    // Any group or other permission bit refuses the folder. It is reported, not repaired; e.g.
    // mode 0755 gives the message "mode 0755".
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return core::err("Window folder " + path + " is open to other users (mode " + mode + ")");
    }
    return {};
}

// Only 16 lowercase hex digits followed by ".window" pass, so the ".sock" files, ".window.tmp"
// leftovers and uppercase names give nothing. For example, "000000000000002a.window" gives 0x2a.
std::optional<Hwnd> parse_record_name(const std::string& file) {
    static constexpr std::string_view kSuffix = ".window";
    if (file.size() != 16 + kSuffix.size() || file.compare(16, kSuffix.size(), kSuffix) != 0) return std::nullopt;
    Hwnd h = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        char c = file[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        // Four bits per digit, so 16 digits fill the 64-bit handle exactly and never shift a digit
        // out.
        h = (h << 4) | static_cast<Hwnd>(d);
    }
    return h;
}

// A record's class and title, read without following a link and without
// waiting on what is no regular file (a FIFO, a device); nothing larger than
// a record can be is read at all.
std::optional<WindowInfo> read_record(int folder_fd, const std::string& name, Hwnd hwnd) {
    core::OpenedFile file = core::open_regular(folder_fd, name.c_str(), O_NOFOLLOW,
                                               {static_cast<off_t>(kMaxRecordBytes)});
    if (!file) return std::nullopt;
    // One byte more than a record may hold, so a file that has grown past the limit reads more
    // than kMaxRecordBytes and is refused below.
    char text[kMaxRecordBytes + 1];
    std::size_t got = 0;
    // Reads until end of file or a full buffer; a read error drops the record.
    for (ssize_t n; got < sizeof text && (n = core::read_some(file.fd.get(), text + got, sizeof text - got)) != 0;) {
        if (n < 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxRecordBytes) return std::nullopt;  // it grew since it was inspected
    const std::string_view all(text, got);
    const auto class_end = all.find('\n');
    if (class_end == std::string_view::npos) return std::nullopt;
    // The title ends at the second line break, or at the end of the text if that break is missing.
    // The pid line is ignored, and pid stays 0 for the caller to fill in. For example,
    // "Cls\nTitle\n123\n" gives class "Cls" and title "Title".
    const auto title_end = std::min(all.find('\n', class_end + 1), all.size());
    return WindowInfo{hwnd, std::string(all.substr(0, class_end)),
                      std::string(all.substr(class_end + 1, title_end - class_end - 1)), 0};
}

}  // namespace

// socket_path("", 0) is "/" plus 16 digits plus ".sock", 22 characters. ensure_private_folder uses
// it to check that any socket path will fit the address.
std::string socket_path(const std::string& folder, Hwnd hwnd) { return folder + "/" + hex_name(hwnd) + ".sock"; }
std::string record_path(const std::string& folder, Hwnd hwnd) { return folder + "/" + hex_name(hwnd) + ".window"; }

int listen_backlog() {
    // The system's setting, which SOMAXCONN only guesses at.
    int backlog = 0;
    // The "e" mode opens the file close-on-exec. An unreadable, unparsable or non-positive value
    // falls back to SOMAXCONN.
    if (std::FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "re")) {
        if (std::fscanf(f, "%d", &backlog) != 1) backlog = 0;
        std::fclose(f);
    }
    return backlog > 0 ? backlog : SOMAXCONN;
}

// The socket is non-blocking and close-on-exec. bind fails if any file already exists at the path,
// so a stale socket is never taken over here.
core::Result<UniqueFd> listen_at(const std::string& path, int backlog) {
    sockaddr_un addr{};
    if (auto st = make_address(path, addr); !st) return core::err(st.error());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return core::err(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return core::err(std::string("bind: ") + std::strerror(errno));
    // bind has already created the socket file, so a failed listen removes it again; a failed bind
    // leaves nothing to remove.
    if (::listen(fd.get(), backlog) != 0) {
        ::unlink(path.c_str());
        return core::err(std::string("listen: ") + std::strerror(errno));
    }
    return fd;
}

// The record is written under a ".tmp" name and then renamed into place, so a reader sees either
// the whole record or none. Its text is class, title and pid, each ending in a line break.
core::Status write_record(const std::string& folder, const WindowInfo& info) {
    std::string final_path = record_path(folder, info.hwnd);
    std::string tmp = final_path + ".tmp";
    {
        // O_NOFOLLOW refuses a link in the temporary file's place; O_TRUNC discards what an
        // earlier failed attempt left there.
        UniqueFd fd{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
        if (!fd) return core::err("Failed to write window record: " + std::string(std::strerror(errno)));
        std::string text = info.class_name + "\n" + info.title + "\n" + std::to_string(info.pid) + "\n";
        // A class or title too long for read_record's limit is refused before anything is written.
        if (text.size() > kMaxRecordBytes) {
            fd.reset();
            ::unlink(tmp.c_str());
            return core::err("The window's class and title are too long for its record");
        }
        // A single write; a short write counts as failure and the temporary file is removed.
        bool ok = ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
        fd.reset();
        if (!ok) {
            ::unlink(tmp.c_str());
            return core::err("Failed to write window record");
        }
    }
    if (::rename(tmp.c_str(), final_path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return core::err("Failed to write window record: " + std::string(std::strerror(errno)));
    }
    return {};
}

// Both unlink results are ignored, so removing entries that are already gone is harmless.
void remove_entry(const std::string& folder, Hwnd hwnd) {
    ::unlink(record_path(folder, hwnd).c_str());
    ::unlink(socket_path(folder, hwnd).c_str());
}

}  // namespace detail

core::Result<std::string> window_folder() {
    std::string path;
    if (const auto runtime = user_runtime_dir()) {
        path = (*runtime / "velmor-windows").string();
    } else {
        path = "/tmp/velmor-windows-" + std::to_string(::geteuid());
    }
    // The folder is checked on every call, not once, so a folder that has been replaced or opened
    // up is refused each time.
    if (auto st = detail::ensure_private_folder(path); !st) return core::err(st.error());
    return path;
}

std::vector<WindowInfo> enum_windows() {
    std::vector<WindowInfo> out;
    auto folder = window_folder();
    if (!folder) return out;
    // Records are read relative to this descriptor, opened without following a link, rather than
    // by path name.
    detail::UniqueFd folder_fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_fd) return out;
    std::error_code ec;
    // An error while listing ends the loop quietly, leaving an empty or partial list.
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
        const std::string name = entry.path().filename().string();
        auto hwnd = detail::parse_record_name(name);
        if (!hwnd) continue;
        auto info = detail::read_record(folder_fd.get(), name, *hwnd);
        if (!info) continue;
        // A record whose listener no longer answers belongs to a window that
        // went away without clearing up (its process died): skip and clear it.
        int error_number = 0;
        auto conn = detail::connect_to(detail::socket_path(*folder, *hwnd),
                                       detail::Clock::now() + detail::kProbeConnectLimit, {}, &error_number);
        if (!conn) {
            // Only a refused connection or a missing socket means the window is gone and its entry
            // is removed. Other failures, such as a timeout on a busy window, skip it but keep it.
            if (error_number == ECONNREFUSED || error_number == ENOENT) detail::remove_entry(*folder, *hwnd);
            continue;
        }
        // The pid comes from the connected socket's peer, not from the record's text, which anyone
        // able to write in the folder could have set.
        auto pid = detail::peer_pid(conn->get());
        if (!pid) continue;
        info->pid = *pid;
        out.push_back(std::move(*info));
    }
    return out;
}

std::optional<Hwnd> find_window(const std::string& class_name, const std::string& title) {
    for (const auto& w : enum_windows())
        if (w.class_name == class_name && (title.empty() || w.title == title)) return w.hwnd;
    return std::nullopt;
}

core::Result<pid_t> window_process(Hwnd hwnd) {
    auto folder = window_folder();
    if (!folder) {
        detail::set_last_error(ErrorCode::SystemFailure);
        return core::err(folder.error());
    }
    int error_number = 0;
    auto conn = detail::connect_to(detail::socket_path(*folder, hwnd),
                                   detail::Clock::now() + detail::kProbeConnectLimit, {}, &error_number);
    if (!conn) {
        // A path that exists but is not a socket also counts as no such window.
        const bool gone = error_number == ENOENT || error_number == ECONNREFUSED || error_number == ENOTSOCK;
        detail::set_last_error(gone ? ErrorCode::NoSuchWindow : ErrorCode::SystemFailure);
        return core::err(conn.error());
    }
    auto pid = detail::peer_pid(conn->get());
    if (!pid) {
        detail::set_last_error(ErrorCode::SystemFailure);
        return core::err("the window's process is unknown");
    }
    return *pid;
}

}  // namespace platform::msgwin

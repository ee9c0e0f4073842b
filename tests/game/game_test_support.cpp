#include "game_test_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "velmorlib/game/state.h"

namespace gametest {

void LogCapture::log(const core::log::Record& r) {
    // The hook is copied under the lock but called after the lock is released, so mu_ is not held
    // while it runs and a hook that calls back into this capture can still take it.
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lk(mu_);
        hook = hook_;
    }
    if (hook) hook(r.message);
    // Level, target and message are joined by single spaces; messages() depends on that layout to
    // find the target between the first two spaces.
    std::lock_guard lk(mu_);
    lines_.push_back(std::string(core::log::level_name(r.level)) + " " + std::string(r.target) + " " +
                     std::string(r.message));
}

std::vector<std::string> LogCapture::take() {
    std::lock_guard lk(mu_);
    // std::exchange returns the stored lines and leaves an empty vector, so each line is handed
    // out by one take() only.
    return std::exchange(lines_, {});
}

std::vector<std::string> LogCapture::messages(std::string_view target) {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
        // For a line "INFO game launched x" and target "game": sp is 4, sp2 is 9, compare(5, 4,
        // "game") matches and "launched x" is returned.
        auto sp = l.find(' ');
        auto sp2 = l.find(' ', sp + 1);
        if (l.compare(sp + 1, sp2 - sp - 1, target) == 0) out.push_back(l.substr(sp2 + 1));
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard lk(mu_);
    lines_.clear();
}

void LogCapture::on_message(std::function<void(std::string_view)> hook) {
    std::lock_guard lk(mu_);
    hook_ = std::move(hook);
}

namespace {

// Folders this test program made, removed when it ends.
std::vector<std::filesystem::path>& made_folders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

void remove_made_folders() {
    // The error_code overload makes a folder that cannot be removed be skipped instead of throwing
    // during program exit.
    std::error_code ec;
    for (const auto& f : made_folders()) std::filesystem::remove_all(f, ec);
}

void remember(const std::filesystem::path& folder) {
    // The list is empty only before the first folder is added, so the cleanup handler is
    // registered exactly once.
    if (made_folders().empty()) std::atexit(remove_made_folders);
    made_folders().push_back(folder);
}

}  // namespace

LogCapture& capture() {
    // The lambda runs only on the first call; the static pointer then returns the same capture for
    // the rest of the process.
    static LogCapture* c = [] {
        auto runtime = std::filesystem::temp_directory_path() / ("velmor-game-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        remember(runtime);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        auto owned = std::make_unique<LogCapture>();
        LogCapture* raw = owned.get();
        // The logger takes ownership of the capture; the raw pointer stays valid because the
        // installed logger keeps it for the process.
        EXPECT_TRUE(core::log::set_logger(std::move(owned)).ok());
        core::log::set_max_level(core::log::Level::Info);
        // Start-up keeps one receiver of the running status for the process.
        static auto receiver = velmorlib::game::subscribe_game_status();
        return raw;
    }();
    return *c;
}

std::filesystem::path temp_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmor-game-" + std::to_string(::getpid()) + "-" + name);
    // Removing first clears leftovers from an earlier use of the same process id and name, so each
    // test starts from an empty folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    remember(dir);
    return dir;
}

std::filesystem::path make_game_folder(const std::string& name) {
    auto folder = temp_dir(name);
    std::filesystem::create_directories(folder / "Binaries");
    // Overwriting lets the same name be used again without copy_file failing.
    std::filesystem::copy_file(STAND_IN_CLIENT, folder / "Binaries" / "ZOLM.exe",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

std::vector<nlohmann::json> read_record(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::vector<std::string> replies(const std::vector<nlohmann::json>& record, std::uint64_t id) {
    std::vector<std::string> out;
    for (const auto& r : record)
        if (r.contains("reply") && r["reply"].get<std::uint64_t>() == id) out.push_back(r["hex"].get<std::string>());
    return out;
}

std::string socket_file(platform::msgwin::Hwnd hwnd) {
    char name[40];
    // The handle is written as 16 zero-padded hex digits, so 0x2a gives "/000000000000002a.sock";
    // the 23 bytes this needs fit in the 40-byte buffer.
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".sock", hwnd);
    return *platform::msgwin::window_folder() + name;
}

int connect_raw(platform::msgwin::Hwnd hwnd) {
    std::string path = socket_file(hwnd);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL; a path too long returns -1 before any
    // socket is made.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If socket() itself fails, fd is -1 and is returned unchanged.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

bool any_contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace gametest

#include "test_support/game_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "velmorlib/game/state.h"

namespace test_support {

LogRecorder& game_capture() {
    // Function-local static initialization runs this lambda once, even with concurrent first
    // callers.
    static LogRecorder* c = [] {
        // The window folder of this program and the children it starts, made
        // private (0700) by mkdtemp and removed when the program ends.
        static TempDir runtime;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        LogRecorder* installed = log_recorder();
        if (!installed) {
            std::fputs("another logger was installed before the game tests' capture\n", stderr);
            std::abort();
        }
        // Start-up keeps one receiver of the running status for the process.
        static auto receiver = velmorlib::game::subscribe_game_status();
        return installed;
    }();
    return *c;
}

const std::filesystem::path& make_game_folder(const TempDir& dir) {
    std::filesystem::create_directories(dir / "Binaries");
    std::filesystem::copy_file(STAND_IN_CLIENT, dir / "Binaries" / "ZOLM.exe",
                               std::filesystem::copy_options::overwrite_existing);
    return dir.path();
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
    // The handle as 16 zero-padded lowercase hex digits: 0x2a gives "/000000000000002a.sock".
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".sock", hwnd);
    return *platform::msgwin::window_folder() + name;
}

int connect_raw(platform::msgwin::Hwnd hwnd) {
    std::string path = socket_file(hwnd);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as the field is refused.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed connect closes the socket so only -1 comes back, never a half-made descriptor.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace test_support

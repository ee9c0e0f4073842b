/*
 * Judges hash-list paths by their text alone, and opens the game folder as an O_PATH descriptor
 * that later lookups are made relative to.
 */
#include "gamefiles/game_path.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "gamefiles/temporary_name.h"

namespace velmor::gamefiles {

bool is_refused_path(std::string_view path) {
    if (path.empty()) return false;
    if (path.front() == '/') return true;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return true;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        return true;
    std::size_t start = 0;
    // Using <= lets a trailing empty name be checked, so every name is seen: "a/.." is refused,
    // "a/..b" is not.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return names_temporary_file(path);
}

core::Result<GameFolder> GameFolder::open(const std::filesystem::path& folder) {
    // An empty setting opens the current directory.
    const char* p = folder.empty() ? "." : folder.c_str();
    int fd = ::open(p, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return core::err(std::strerror(errno));
    return GameFolder(fd);
}

}  // namespace velmor::gamefiles

#pragma once
// Hash-list paths against the game folder. A path is judged lexically before
// it is ever joined to the folder, so the list itself can never name a place
// outside it; a hash list cannot make links, so the links found in the
// folder are the player's own and are followed.
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace velmor::gamefiles {

// True for a path never to be joined to the game folder: absolute, a ".."
// component, a backslash, a NUL, a drive prefix, or a last name of the
// download's temporary files. The empty path is not refused here (it names
// the folder itself).
bool is_refused_path(std::string_view path);

// An open descriptor of the game folder ("." when the setting is empty).
class GameFolder {
public:
    static core::Result<GameFolder> open(const std::filesystem::path& folder);
    GameFolder(GameFolder&&) noexcept = default;
    GameFolder& operator=(GameFolder&&) = delete;
    int fd() const { return fd_.get(); }

private:
    explicit GameFolder(int fd) : fd_(fd) {}
    core::UniqueFd fd_;
};

}  // namespace velmor::gamefiles

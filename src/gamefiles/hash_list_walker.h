#pragma once
// A depth-first walk of a folder that reports every entry below it, the folder
// itself first. Symbolic links below the folder are reported but not entered;
// an entry that cannot be read is reported as an error and the walk goes on
// with its siblings. Entries come in the order the file system lists them.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmor::gamefiles {

struct WalkItem {
    std::filesystem::path path;   // the folder joined with `relative`
    std::string relative;         // below the folder, "/" between names; empty for the folder itself
    std::string error;            // non-empty: the entry could not be read
    // The entry's own type as the listing gave it (a link is a symlink here),
    // so a walk need not ask the file system again for plain files.
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
    bool is_error() const { return !error.empty(); }
};

class FolderWalker {
public:
    explicit FolderWalker(std::filesystem::path root);

    // The next item, or nothing once the walk is over.
    std::optional<WalkItem> next();

private:
    struct Open {
        std::filesystem::directory_iterator it;
        std::string relative;
    };
    std::filesystem::path root_;
    bool root_done_ = false;
    std::vector<Open> stack_;
    std::deque<WalkItem> pending_;  // errors to report before going on

    void enter(const std::filesystem::path& path, const std::string& relative);
};

}  // namespace velmor::gamefiles

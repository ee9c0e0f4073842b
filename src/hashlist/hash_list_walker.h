#pragma once
// A depth-first walk of a folder that reports every entry below it, the folder
// itself first. Symbolic links below the folder are reported but not entered;
// an entry that cannot be read is reported as an error and the walk goes on
// with its siblings. Entries come in the order the file system lists them,
// typed from the listing itself, so plain files cost no extra system call.
#include <dirent.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmor::hashlist {

struct WalkItem {
    std::string path;      // the folder joined with `relative`
    std::string relative;  // below the folder, "/" between names; empty for the folder itself
    std::string error;     // non-empty: the entry could not be read
    // The entry's own type (a link is a symlink here).
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
    bool is_error() const { return !error.empty(); }
};

class FolderWalker {
public:
    explicit FolderWalker(std::string root);
    ~FolderWalker();
    FolderWalker(const FolderWalker&) = delete;
    FolderWalker& operator=(const FolderWalker&) = delete;

    // The next item, or nothing once the walk is over.
    std::optional<WalkItem> next();

private:
    struct Open {
        DIR* dir;
        std::string path;
        std::string relative;
    };
    std::string root_;
    bool root_done_ = false;
    std::vector<Open> stack_;
    std::deque<WalkItem> pending_;  // errors to report before going on

    void enter(const std::string& path, const std::string& relative);
};

}  // namespace velmor::hashlist

#pragma once
// Metadata of hash-list paths below an open game folder, for one worker of
// the check: the folders it has resolved stay open, so an unchanged file costs
// one fstatat and no descriptor.
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/unique_fd.h"

struct stat;

namespace velmor::gamefiles {

class LocalFiles {
public:
    // `root_fd` is the game folder (not owned); -1 when it could not be opened.
    explicit LocalFiles(int root_fd) : root_(root_fd) {}
    LocalFiles(const LocalFiles&) = delete;
    LocalFiles& operator=(const LocalFiles&) = delete;

    // The metadata of the regular file at `path` (not a refused path), links
    // followed; false when there is none: missing or not a regular file.
    bool stat(std::string_view path, struct stat& st);
    // Opens the file of the last successful stat() for reading; -1 on
    // failure. The caller closes it.
    int open_last();

private:
    int folder(const std::string& parent);
    bool stat_by_open(struct stat& st);
    void drop_opened();

    int root_;
    std::unordered_map<std::string, core::UniqueFd> folders_;  // empty: the folder did not open
    std::string path_;                                         // the path of the last stat(), NUL-terminated
    std::string parent_;                                       // its folder part
    std::size_t name_at_ = 0;
    int dir_ = -1;           // the folder the last stat() looked in
    core::UniqueFd opened_;  // a descriptor the last stat() had to open
};

}  // namespace velmor::gamefiles

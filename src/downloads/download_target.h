#pragma once
// Where a downloaded game file is written: a temporary file of our own,
// created beside the file it will replace, hashed as it is written, and
// renamed over the target only once verified. Until then the old target stays
// as it was; a target that is dropped removes its temporary file.
//
// The player's links are followed, a linked subfolder and a linked file
// alike, so a file lands where the link leads and the rename stays inside one
// folder (and one file system). They are followed one step at a time by the
// folder walk, which judges each folder it holds: a link into /proc, magic or
// not, is never written through, and neither is one turned there while the
// download runs.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "core/unique_fd.h"
#include "downloads/piece_digest.h"
#include "gamefiles/game_path.h"

namespace velmor::downloads {

// The folder the target lies in, created beneath the game folder as needed,
// and the target's name there, links followed.
class TargetFolder {
public:
    // `rel_path` has passed gamefiles::is_refused_path. A target that exists but is not
    // a regular file (a folder, a FIFO, a device) is refused, and so is a link
    // on the way that leads into /proc, nowhere, or round in a loop, with a
    // text that names it.
    static core::Result<TargetFolder> create(const gamefiles::GameFolder& root, const std::string& rel_path);
    TargetFolder(TargetFolder&&) noexcept = default;
    TargetFolder& operator=(TargetFolder&&) = delete;
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

private:
    TargetFolder(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    core::UniqueFd fd_;
    std::string name_;
};

// Removes what a killed run left behind: only names of the temporary
// pattern that no running download holds and that the run's hash list does
// not name, once per folder for as long as this object lives.
class LeftoverSweep {
public:
    // A path of the run's hash list. Its last name is kept in every folder,
    // not only in its own: a link may make two folders of the list one.
    void keep_listed(std::string_view path);
    void sweep(int dirfd);

private:
    std::set<std::string, std::less<>> kept_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> swept_;  // device, inode
};

class PartFile {
public:
    // A fresh temporary file in the target's folder, created exclusively and
    // locked (flock) until it is renamed or removed.
    static core::Result<PartFile> open(const TargetFolder& folder);
    PartFile(PartFile&&) noexcept = default;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    core::Status write(const char* data, std::size_t size);
    // The hex SHA-256 of everything written.
    std::string digest() { return hash_.hex_digest(); }
    // Gives the file the old target's permission bits and renames it over
    // the target.
    core::Status commit();

private:
    PartFile(core::UniqueFd dirfd, std::string target, std::string temp, core::UniqueFd fd, core::UniqueFd lock)
        : dirfd_(std::move(dirfd)),
          target_(std::move(target)),
          temp_(std::move(temp)),
          fd_(std::move(fd)),
          lock_(std::move(lock)) {}
    core::UniqueFd dirfd_;
    std::string target_;
    std::string temp_;
    core::UniqueFd fd_;    // written
    core::UniqueFd lock_;  // the same open file, holding its lock past the close of fd_
    PieceDigest hash_;
    bool committed_ = false;
};

}  // namespace velmor::downloads

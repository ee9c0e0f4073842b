#pragma once
// Where a downloaded game file is written: "<name>.part" beside its target,
// inside the game folder without following any link out of it, hashed as it
// is written, and renamed over the target only once verified. Until then the
// old target stays as it was; a target that is dropped removes its .part.
#include <string>

#include "core/result.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/game_path.h"

namespace velmor::gamefiles {

// The target's folder, created beneath the game folder as needed.
class TargetFolder {
public:
    static core::Result<TargetFolder> create(const GameFolder& root, const std::string& rel_path);
    TargetFolder(TargetFolder&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)) { o.fd_ = -1; }
    TargetFolder& operator=(TargetFolder&&) = delete;
    ~TargetFolder();
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

private:
    TargetFolder(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_;
    std::string name_;
};

class PartFile {
public:
    // Replaces a stale .part; the new one is created without following links.
    static core::Result<PartFile> open(const TargetFolder& folder);
    PartFile(PartFile&& o) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    core::Status write(const char* data, std::size_t size);
    // The hex SHA-256 of everything written.
    std::string digest() { return hash_.hex_digest(); }
    // Gives the .part the old target's permission bits and renames it over
    // the target.
    core::Status commit();

private:
    PartFile(int dirfd, std::string name, int fd) : dirfd_(dirfd), name_(std::move(name)), fd_(fd) {}
    int dirfd_;
    std::string name_;
    int fd_;
    Sha256 hash_;
    bool committed_ = false;
};

}  // namespace velmor::gamefiles

#pragma once
// SHA-256 of game files as the 64 lower-case hexadecimal digits hash lists
// carry. Only regular files are hashed, so a FIFO or device never blocks.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"

struct stat;

namespace velmor::gamefiles {

// An incremental SHA-256 digest.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    void update(const void* data, std::size_t size);
    // Lower-case hex of the digest; the object is spent afterwards.
    std::string hex_digest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "Failed to open file: {e}" / "Failed to read file: {e}".
core::Result<std::string> calculate_file_hash(const std::filesystem::path& path);

// Hashes an open descriptor from its current position to its end; the
// descriptor stays open. Errors as calculate_file_hash's read errors.
core::Result<std::string> hash_descriptor(int fd);

// Opens a path for hashing without blocking on FIFOs or devices: -1 with
// errno set (EINVAL, EISDIR for what is not a regular file). With
// `in_folder` the path is one of the game folder's (see open_in_folder,
// folder_walk.h).
// Fills `st` when given.
int open_regular_file(int dirfd, const char* path, bool in_folder, struct stat* st = nullptr);

}  // namespace velmor::gamefiles

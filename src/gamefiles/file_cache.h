#pragma once
// The file cache: per hash-list path, the hash of the local file and the
// last-write time at which it was taken, kept in file_cache.json beside the
// executable so an unchanged file is not hashed again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"

namespace velmor::gamefiles {

// A file time as seconds and nanoseconds since 1970-01-01 UTC; `secs` is
// negative for times before 1970.
struct FileTime {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const FileTime&) const = default;
};

struct CachedFileInfo {
    std::string hash;
    FileTime last_modified;
};

// Looked up by the views of a parsed hash list without a copy of the key.
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using FileCache = std::unordered_map<std::string, CachedFileInfo, PathHash, std::equal_to<>>;

// file_cache.json in the folder of the running executable.
core::Result<std::filesystem::path> get_cache_file_path();

// Reads a FileCache document; the text of the first fault otherwise.
core::Result<FileCache> parse_file_cache(std::string_view text);
// Compact JSON of the map; entries whose time lies before 1970 are left out.
std::string write_file_cache(const FileCache& cache);

core::Result<FileCache> load_file_cache(const std::filesystem::path& file);
// Replaces the file safely (see core/replace_file.h); a non-regular file in
// its place is refused.
core::Status save_file_cache(const std::filesystem::path& file, const FileCache& cache);
// Deletes the file; succeeds when there is none.
core::Status clear_cache(const std::filesystem::path& file);

}  // namespace velmor::gamefiles

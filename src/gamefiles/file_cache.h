#pragma once
// The file cache: per hash-list path, the hash of the local file and the
// last-write time at which it was taken, kept in file_cache.json beside the
// executable so an unchanged file is not hashed again.
#include <cstdint>
#include <filesystem>
#include <optional>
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
    bool operator==(const CachedFileInfo&) const = default;
};

// Looked up by the views of a parsed hash list without a copy of the key.
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using FileCache = std::unordered_map<std::string, CachedFileInfo, PathHash, std::equal_to<>>;

// No cache is larger: one entry takes a tenth of a kilobyte, so this leaves
// room for a million, as much as the hash list's own limit. A larger file is
// a malformed cache.
inline constexpr std::uint64_t kLargestCacheFile = std::uint64_t{256} << 20;

// file_cache.json in the folder of the running executable.
core::Result<std::filesystem::path> get_cache_file_path();

// Reads a FileCache document; the text of the first fault otherwise.
core::Result<FileCache> parse_file_cache(std::string_view text);
// Compact JSON of the map; entries whose time lies before 1970 are left out.
std::string write_file_cache(const FileCache& cache);

// Which file a cache was read from, and as it was then: a check that changed
// no entry leaves the file alone only while it is still that one.
struct CacheFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    FileTime modified;
    FileTime changed;
    bool operator==(const CacheFileStamp&) const = default;
};

// `stamp`, when given, gets the file's stamp as it was read.
core::Result<FileCache> load_file_cache(const std::filesystem::path& file, CacheFileStamp* stamp = nullptr);
// The file's stamp now, or nothing when it cannot be examined.
std::optional<CacheFileStamp> cache_file_stamp(const std::filesystem::path& file);

// Sets the entry for `path`; true when that changes what save_file_cache
// writes (an entry added or changed, or dropped for a time before 1970).
bool set_cache_entry(FileCache& cache, std::string_view path, CachedFileInfo info);
// Replaces the file safely (see core/replace_file.h); a non-regular file in
// its place is refused.
core::Status save_file_cache(const std::filesystem::path& file, const FileCache& cache);
// Deletes the file; succeeds when there is none.
core::Status clear_cache(const std::filesystem::path& file);

}  // namespace velmor::gamefiles

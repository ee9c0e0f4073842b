/*
 * Plain value structs, zero-initialised by default, whose fields map one to one and in declaration
 * order onto the keys that to_json writes. Renaming a field here does not change its JSON key,
 * which is fixed in the serialiser.
 */
#pragma once
// The payloads of the game-file events, each written as one JSON object with
// its keys in a fixed order. Non-finite floats are written as null.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace velmor::gamefiles {

struct DownloadProgress {
    std::string file_name;
    double progress = 0;
    double speed = 0;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t total_files = 0;
    double elapsed_time = 0;
    std::uint64_t current_file_index = 0;
};

struct FileCheckProgress {
    std::string current_file;
    double progress = 0;
    std::uint64_t current_count = 0;
    std::uint64_t total_files = 0;
    double elapsed_time = 0;
    std::uint64_t files_to_update = 0;
};

struct FileCheckCompleted {
    std::uint64_t total_files = 0;
    std::uint64_t files_to_update = 0;
    std::uint64_t total_size = 0;
    std::uint64_t total_time_seconds = 0;
    // Optional, so that an unknown average can be told apart from zero; an empty one is written as
    // null.
    std::optional<double> average_time_per_file_ms;
};

struct HashFileProgress {
    std::string current_file;
    // Unlike the other progress fields, this one may be absent, and is then written as null.
    std::optional<double> progress;
    std::uint64_t processed_files = 0;
    std::uint64_t total_files = 0;
    std::uint64_t total_size = 0;
};

struct DownloadErrorInfo {
    std::string file;
    std::string error;
};

core::json to_json(const DownloadProgress& p);
core::json to_json(const FileCheckProgress& p);
core::json to_json(const FileCheckCompleted& p);
core::json to_json(const HashFileProgress& p);
core::json to_json(const DownloadErrorInfo& p);

}  // namespace velmor::gamefiles

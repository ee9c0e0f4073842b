#pragma once
// The game-folder check: the server's hash list against the local files,
// every entry on the data-parallel pool, with the file cache sparing the
// hashing of files that have not changed.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/invocation.h"
#include "core/result.h"
#include "gamefiles/file_info.h"
#include "gamefiles/server_hash_file.h"

namespace velmor::gamefiles {

struct CheckOptions {
    std::string hash_file_url;
    net::Limits hash_list = hash_list_limits();
    // Read after the hash list has arrived, as the settings are read afresh.
    std::function<core::Result<std::filesystem::path>()> game_folder;
    core::Result<std::filesystem::path> cache_file = core::err("no cache file");
    // Counts the files hashed by this run, when given.
    std::atomic<std::uint64_t>* hashed_files = nullptr;
};

core::Result<std::vector<FileInfo>> get_files_to_update(const CheckOptions& options, commands::EventTarget& window);
core::Result<bool> check_update_required(const CheckOptions& options, commands::EventTarget& window);

}  // namespace velmor::gamefiles

#pragma once
// Game file downloads: each file fetched on its own, streamed to disk with
// progress events, verified against its hash; a run fetches a list one file
// after another and ends at the first failure.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/invocation.h"
#include "core/result.h"
#include "downloads/speed_window.h"
#include "gamefiles/file_info.h"
#include "gamefiles/server_hash_file.h"
#include "net/request.h"

namespace velmor::downloads {

// The worker's inputs, named after the argument keys of update_file.
struct DownloadInputs {
    gamefiles::FileInfo file_info;
    std::uint64_t total_files = 0;         // not used
    std::uint64_t current_file_index = 0;  // not used
    std::uint64_t total_size = 0;
    std::uint64_t downloaded_size = 0;
    std::uint64_t total_files_on_disk = 0;
    std::uint64_t current_file_on_disk_index = 0;
};

// A game file's request: the bounds every request has, with a minute of
// silence allowed, as a file server under load may pause that long. The body
// goes to disk, never into memory.
net::Limits game_file_limits();

struct DownloadOptions {
    // Read afresh for every file, as the settings may change between files.
    std::function<core::Result<std::filesystem::path>()> game_folder;
    net::Limits file_limits = game_file_limits();
    // The hash list, read again to number the files.
    net::Limits hash_list = gamefiles::hash_list_limits();
    std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
};

// "/files/" (first occurrence) becomes "/".
std::string request_address(const std::string& url);

class DownloadSession;  // the handle and connections the requests of one run share

core::Result<std::uint64_t> update_file_internal(commands::EventTarget& window, const DownloadInputs& in,
                                                 SpeedWindow& speed, const DownloadOptions& options,
                                                 DownloadSession* session = nullptr);

core::Result<std::uint64_t> update_file(commands::EventTarget& window, const DownloadInputs& in,
                                        const DownloadOptions& options);

// `running` keeps a second run out while one is under way.
core::Result<std::vector<std::uint64_t>> download_all_files(commands::EventTarget& window,
                                                            const std::vector<gamefiles::FileInfo>& files,
                                                            const std::string& hash_file_url,
                                                            const DownloadOptions& options, std::atomic<bool>& running);

}  // namespace velmor::downloads

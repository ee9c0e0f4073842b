#pragma once
// Turns a game folder into the hash list the file server publishes: every
// game file below it (but those the exclusions leave out) hashed with SHA-256
// on all processors, written as compact `hash-file.json` into the folder.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commands/invocation.h"
#include "core/result.h"
#include "gamefiles/file_info.h"
#include "hashlist/hash_list_exclusions.h"
#include "hashlist/hash_list_walker.h"

namespace velmor::gamefiles {
class ConsoleProgressBar;
}

namespace velmor::hashlist {

inline constexpr const char* kHashListFileName = "hash-file.json";

class ProgressRelay;

// What the workers of one run share.
struct HashListRun {
    std::filesystem::path game_folder;
    int game_folder_fd = -1;  // the same folder, open: the files are opened below it
    std::string file_server_url;
    ExclusionSet exclusions;
    std::uint64_t total = 0;  // fixed by the counting walk
    std::atomic<std::uint64_t> processed{0};
    std::atomic<std::uint64_t> bytes{0};
    std::mutex files_mu;
    std::vector<gamefiles::FileInfo> files;        // in the order workers appended them
    gamefiles::ConsoleProgressBar* bar = nullptr;  // moved once per hashed file
    ProgressRelay* events = nullptr;               // to the calling window
};

// Hashes one walked item into the run and sends its `hash_file_progress`:
// walker errors, unreadable files and names that cannot be listed faithfully
// fail; folders, excluded paths and everything that is not a file are passed
// over.
core::Status hash_single_file(HashListRun& run, const WalkItem& item);

// The whole run. Answers the one-line summary; on any failure nothing is
// written and an earlier list stays as it was. `started` is when the command
// began, so the summary's time covers reading the settings too.
core::Result<std::string> generate_hash_file(
    const std::filesystem::path& game_folder, const std::string& file_server_url, commands::EventTarget& window,
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

}  // namespace velmor::hashlist

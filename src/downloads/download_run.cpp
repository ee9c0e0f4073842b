/*
 * Downloads a list of files one after another. It first fetches the hash list to learn each path's
 * position and the list's length. It then sets up a shared session, plus a sweep of leftover
 * temporary files that spares listed names when the list was read. Each file is downloaded with
 * running totals. A flag allows one run at a time and is cleared when the run ends, whichever way.
 * download_complete is emitted only after every file succeeds.
 */
#include <unordered_map>

#include "core/console_lines.h"
#include "downloads/download_session.h"
#include "downloads/file_download.h"
#include "gamefiles/server_hash_file.h"

namespace velmor::downloads {

namespace {

// Each hash-list path's 0-based position, and the number of entries.
struct PositionMap {
    std::unordered_map<std::string, std::uint64_t> position;
    std::uint64_t count = 0;
    bool read = false;  // the list came, with its files
};

PositionMap position_map(const std::string& hash_file_url, const net::Limits& limits, std::uint64_t fallback_count) {
    PositionMap map;
    auto doc = gamefiles::fetch_hash_list_document(hash_file_url, limits);
    if (!doc) {
        // With no list, the count falls back to the number of files requested and read stays
        // false, so no sweep is set up.
        map.count = fallback_count;
        return map;
    }
    const core::json* files = nullptr;
    if (doc->is_object()) {
        auto it = doc->find("files");
        if (it != doc->end() && it->is_array()) files = &*it;
    }
    // A document without a files array gives a count of 0 and no positions.
    if (!files) return map;
    map.read = true;
    map.count = files->size();
    map.position.reserve(files->size());
    std::uint64_t j = 0;
    for (const auto& element : *files) {
        if (element.is_object()) {
            auto p = element.find("path");
            // Entries without a string path still take up a position, and a repeated path keeps
            // its last position.
            if (p != element.end() && p->is_string()) map.position[p->get<std::string>()] = j;
        }
        ++j;
    }
    return map;
}

struct RunFlag {
    std::atomic<bool>& flag;
    ~RunFlag() { flag.store(false); }
};

}  // namespace

core::Result<std::vector<std::uint64_t>> download_all_files(commands::EventTarget& window,
                                                            const std::vector<gamefiles::FileInfo>& files,
                                                            const std::string& hash_file_url,
                                                            const DownloadOptions& options,
                                                            std::atomic<bool>& running) {
    // exchange sets the flag and returns its old value: true means another run holds it, and this
    // refusal leaves the flag set.
    if (running.exchange(true)) return core::err("A download is already in progress");
    RunFlag release{running};
    std::uint64_t total = 0;
    for (const auto& f : files) total += f.size;
    const PositionMap map = position_map(hash_file_url, options.hash_list, files.size());
    std::vector<std::uint64_t> result;
    if (!files.empty()) {
        SpeedWindow speed;
        DownloadSession session;
        if (map.read) {
            LeftoverSweep sweep;
            for (const auto& listed : map.position) sweep.keep_listed(listed.first);
            session.sweep_leftovers(std::move(sweep));
        }
        std::uint64_t downloaded = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto found = map.position.find(files[i].path);
            DownloadInputs in{files[i],
                              files.size(),
                              i + 1,
                              total,
                              downloaded,
                              map.count,
                              found != map.position.end() ? found->second + 1 : i + 1};
            auto bytes = update_file_internal(window, in, speed, options, &session);
            if (!bytes) return core::err(bytes.error());
            result.push_back(*bytes);
            downloaded += *bytes;
        }
        core::out_line("Download complete for " + std::to_string(files.size()) + " file(s)");
    } else {
        core::out_line("No files to download");
    }
    window.emit("download_complete", nullptr);
    return result;
}

}  // namespace velmor::downloads

#include "hashlist/hash_list_generator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/file_reader.h"
#include "core/log.h"
#include "core/replace_file.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/folder_walk.h"
#include "gamefiles/game_path.h"
#include "gamefiles/payloads.h"
#include "gamefiles/progress_bar.h"
#include "hashlist/hash_list_elapsed.h"
#include "hashlist/hash_list_event_relay.h"
#include "net/escape.h"
#include "settings/ini_text.h"

namespace velmor::hashlist {
namespace {

namespace fs = std::filesystem;
using core::log::kLauncherTarget;

// A file, symbolic links followed: a link to a folder and a broken link are not.
bool is_file(const WalkItem& item) {
    if (item.type == fs::file_type::regular) return true;
    if (item.type != fs::file_type::symlink && item.type != fs::file_type::unknown) return false;
    struct stat st;
    return ::stat(item.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool counts(const WalkItem& item, const ExclusionSet& exclusions) {
    return !item.is_error() && is_file(item) && !is_excluded_path(item.relative, exclusions);
}

// The list names files by UTF-8 text with "/" between folders; a name that is
// not UTF-8, or that holds a "\" (read as a separator on the other side),
// would name some other file there.
core::Status check_listable(const WalkItem& item) {
    if (!settings::decode_utf8(item.relative))
        return core::err("Cannot list " + item.path + ": the file name is not valid UTF-8");
    if (item.relative.find('\\') != std::string::npos)
        return core::err("Cannot list " + item.path + ": the file name holds a backslash");
    return {};
}

// The address of a listed file: each segment of its path percent-encoded
// (RFC 3986's unreserved characters stay), so that a name holding a space,
// "#", "?" or "%" still names that file. The download takes the first
// "/files/" out of every address, so a folder of that name is written with
// its first letter encoded, which the rewrite does not match and every
// server decodes.
core::Result<std::string> file_url(const std::string& server, const std::string& relative) {
    std::string url = server;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        url += '/';
        if (end != relative.size() && relative.compare(start, end - start, "files") == 0) {
            url += "%66iles";
        } else {
            auto escaped = net::percent_escape(std::string_view(relative).substr(start, end - start));
            if (!escaped) return core::err("Cannot list " + relative + ": its address cannot be written");
            url += *escaped;
        }
        if (end == relative.size()) return url;
        start = end + 1;
    }
}

struct Digest {
    std::string hash;
    std::uint64_t size = 0;
};

constexpr std::string_view kCannotRead = "Cannot read";

std::string read_failure(const std::string& relative, int err) {
    return std::string(kCannotRead) + " " + relative + ": " + std::strerror(err);
}

// Reads the file in pieces, so that no file is ever held whole in memory;
// the size is what was hashed, even if the file changed meanwhile.
core::Result<Digest> digest_file(const HashListRun& run, const WalkItem& item) {
    // Opened as the check and the download open a game file: the
    // publisher's links followed, but none into /proc, whose files never end
    // or hold what no player's file can match; and only a regular file, so
    // one swapped for a FIFO since the walk saw it cannot hold the run.
    const core::UniqueFd fd{gamefiles::open_regular_file(run.game_folder_fd, item.relative.c_str(), true)};
    if (!fd) return core::err(gamefiles::open_failure(kCannotRead, run.game_folder_fd, item.relative, errno));
    thread_local std::vector<char> buffer(256 * 1024);
    gamefiles::Sha256 sha;
    Digest out;
    const int e = core::read_pieces(fd.get(), buffer.data(), buffer.size(), [&](std::string_view piece) {
        sha.update(piece.data(), piece.size());
        out.size += piece.size();
    });
    if (e != 0) return core::err(read_failure(item.relative, e));
    out.hash = sha.hex_digest();
    return out;
}

std::uint64_t count_files(const fs::path& folder, const ExclusionSet& exclusions) {
    std::uint64_t count = 0;
    FolderWalker walker(folder.string());
    while (auto item = walker.next())
        if (counts(*item, exclusions)) ++count;
    return count;
}

// Feeds the walk, in its order, to the pool's workers a few items at a time,
// so that handing out costs little beside a small file's hashing. Once a call
// has failed no worker takes a further item. Answers the first failure
// recorded.
std::optional<std::string> hash_walk(HashListRun& run) {
    constexpr std::size_t kBatch = 16;
    using Batch = std::vector<WalkItem>;
    FolderWalker walker(run.game_folder.string());
    std::atomic<bool> failed{false};
    std::mutex failure_mu;
    std::optional<std::string> failure;

    auto take = [&](tbb::flow_control& fc) {
        Batch batch;
        while (batch.size() < kBatch && !failed.load(std::memory_order_acquire)) {
            auto item = walker.next();
            if (!item) break;
            batch.push_back(std::move(*item));
        }
        if (batch.empty()) fc.stop();
        return batch;
    };
    auto hash = [&](const Batch& batch) {
        for (const WalkItem& item : batch) {
            if (failed.load(std::memory_order_acquire)) return;
            core::Status st = hash_single_file(run, item);
            if (st.ok()) continue;
            std::lock_guard lk(failure_mu);
            if (!failure) failure = st.error();
            failed.store(true, std::memory_order_release);
            return;
        }
    };
    const auto workers = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    tbb::parallel_pipeline(workers * 4, tbb::make_filter<void, Batch>(tbb::filter_mode::serial_in_order, take) &
                                            tbb::make_filter<Batch, void>(tbb::filter_mode::parallel, hash));
    return failure;
}

// The compact `HashFile` text, each entry as the record writes it; entries are
// written on all processors, since a list of many small files would
// otherwise spend as long here as on hashing them.
std::string hash_file_text(const std::vector<gamefiles::FileInfo>& files) {
    constexpr std::size_t kChunks = 64;
    std::vector<std::string> chunks(kChunks);
    const std::size_t per = (files.size() + kChunks - 1) / kChunks;
    tbb::parallel_for(std::size_t{0}, kChunks, [&](std::size_t k) {
        const std::size_t begin = std::min(files.size(), k * per), end = std::min(files.size(), begin + per);
        for (std::size_t i = begin; i < end; ++i) {
            if (i != 0) chunks[k] += ',';
            chunks[k] += gamefiles::to_json(files[i]).dump();
        }
    });
    std::size_t size = 12;
    for (const auto& chunk : chunks) size += chunk.size();
    std::string text;
    text.reserve(size);
    text += "{\"files\":[";
    for (const auto& chunk : chunks) text += chunk;
    text += "]}";
    return text;
}

}  // namespace

core::Status hash_single_file(HashListRun& run, const WalkItem& item) {
    if (item.is_error()) return core::err(item.error);
    if (!is_file(item)) return {};
    if (is_excluded_path(item.relative, run.exclusions)) return {};
    if (auto st = check_listable(item); !st) return st;
    core::log::info(kLauncherTarget, "Processing file: " + item.relative);

    auto digest = digest_file(run, item);
    if (!digest) return core::err(digest.error());

    auto url = file_url(run.file_server_url, item.relative);
    if (!url) return core::err(url.error());
    gamefiles::FileInfo info{item.relative, std::move(digest->hash), digest->size, std::move(*url)};
    {
        std::lock_guard lk(run.files_mu);
        run.files.push_back(info);
    }
    run.bytes.fetch_add(info.size);
    const std::uint64_t done = run.processed.fetch_add(1) + 1;
    if (run.bar) run.bar->inc();

    gamefiles::HashFileProgress progress;
    progress.current_file = std::move(info.path);
    progress.progress = static_cast<double>(done) / static_cast<double>(run.total) * 100.0;
    progress.processed_files = done;
    progress.total_files = run.total;
    progress.total_size = run.bytes.load();
    run.events->emit(std::move(progress));
    return {};
}

core::Result<std::string> generate_hash_file(const fs::path& game_folder, const std::string& file_server_url,
                                             commands::EventTarget& window,
                                             std::chrono::steady_clock::time_point started) {
    const fs::path output = game_folder / kHashListFileName;
    core::log::info(kLauncherTarget, "Game path: " + game_folder.string());
    core::log::info(kLauncherTarget, "Output path: " + output.string());

    HashListRun run;
    run.game_folder = game_folder;
    // Where it does not open, the walk below fails on it first.
    auto folder = gamefiles::GameFolder::open(game_folder);
    if (folder) run.game_folder_fd = folder->fd();
    run.file_server_url = file_server_url;
    run.exclusions = hash_exclusions();
    ProgressRelay events(window);
    run.events = &events;
    run.total = count_files(game_folder, run.exclusions);
    core::log::info(kLauncherTarget, "Total files to process: " + std::to_string(run.total));

    gamefiles::ConsoleProgressBar bar(run.total);
    run.bar = &bar;

    auto failure = hash_walk(run);
    // Every event of the run reaches the window before the command answers.
    events.finish();
    if (failure) {
        core::log::error(kLauncherTarget, "Error during file processing: " + *failure);
        return core::err(*failure);
    }
    bar.finish_with_message("File processing completed");
    core::log::info(kLauncherTarget, "Generating JSON");

    std::string text;
    try {
        std::lock_guard lk(run.files_mu);
        text = hash_file_text(run.files);
    } catch (const std::exception& e) {
        return core::err(e.what());
    }
    core::log::info(kLauncherTarget, "Writing hash file");
    // Written beside the old list and renamed over it, so a failed write
    // leaves an earlier list whole.
    if (auto st = core::replace_file(output, text); !st) return core::err(st.error());

    const std::string elapsed = format_elapsed(std::chrono::steady_clock::now() - started);
    const std::string processed = std::to_string(run.processed.load());
    const std::string bytes = std::to_string(run.bytes.load());
    core::log::info(kLauncherTarget, "Hash file generation completed in " + elapsed);
    core::log::info(kLauncherTarget, "Total files processed: " + processed);
    core::log::info(kLauncherTarget, "Total size: " + bytes + " bytes");
    return "Hash file generated successfully. Processed " + processed + " files with a total size of " + bytes +
           " bytes in " + elapsed;
}

}  // namespace velmor::hashlist

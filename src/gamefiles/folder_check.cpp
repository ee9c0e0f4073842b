/*
 * Finds which entries of the server's hash list differ from the files in the game folder.
 * get_files_to_update fetches the list and opens the folder, then splits the entries over the TBB
 * pool; each worker thread keeps its own LocalFiles and its own list of new hashes. Workers share
 * one CheckRun: a loaded cache they only read, and atomic counters behind the progress events and
 * totals. After the pool finishes, the new hashes are merged into the cache, the result is built
 * in list order, the cache file is saved when needed, and a completion event is sent.
 */
#include "gamefiles/folder_check.h"

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "core/console_lines.h"
#include "core/unique_fd.h"
#include "gamefiles/file_cache.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/game_path.h"
#include "gamefiles/local_files.h"
#include "gamefiles/payloads.h"
#include "gamefiles/progress_bar.h"
#include "gamefiles/server_hash_file.h"

namespace velmor::gamefiles {

namespace {

using Clock = std::chrono::steady_clock;

// Hashes taken by one worker, merged into the cache once all are done.
using FreshHashes = std::vector<std::pair<std::string_view, CachedFileInfo>>;

// Everything the workers of one run share. The cache is only read while they
// run: a lock taken for every small file made the workers queue behind one
// another's insertions, which cost more than hashing the file.
struct CheckRun {
    // Views into the fetched document, which stays alive until get_files_to_update returns.
    const std::vector<FileInfoView>& entries;
    std::uint64_t n;
    Clock::time_point start;
    FileCache cache;
    // Atomic because every worker adds to it; it numbers the entries for the progress events.
    std::atomic<std::uint64_t> processed_count{0};
    std::atomic<std::uint64_t> update_count{0};
    std::atomic<std::uint64_t> update_size{0};
    ConsoleProgressBar bar;
    commands::EventTarget& window;
    // Null when the caller does not count hashed files.
    std::atomic<std::uint64_t>* hashed_files;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

FileTime file_time(const struct stat& st) {
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// True when the entry needs an update.
bool entry_needs_update(CheckRun& run, LocalFiles& local, FreshHashes& fresh, const FileInfoView& info) {
    // A refused path needs an update without the disk ever being touched.
    if (is_refused_path(info.path)) return true;
    struct stat st;
    // A file that cannot be stat'ed, a missing one for instance, needs an update.
    if (!local.stat(info.path, st)) return true;
    const FileTime mtime = file_time(st);
    auto it = run.cache.find(info.path);
    // A cache hit needs the same modification time and a cached hash equal to the list's; the size
    // is not checked on this road.
    if (it != run.cache.end() && it->second.last_modified == mtime && it->second.hash == info.hash) return false;
    // A size that differs settles the answer without hashing, and nothing is cached for the file.
    if (static_cast<std::uint64_t>(st.st_size) != info.size) return true;
    const core::UniqueFd fd{local.open_last()};
    // A descriptor that did not open gives an error hash, so the entry needs an update and nothing
    // is cached.
    auto hash = fd ? hash_descriptor(fd.get()) : core::Result<std::string>(core::err("not opened"));
    // Counted whether or not the hash succeeded.
    if (run.hashed_files) run.hashed_files->fetch_add(1);
    if (!hash) return true;
    const bool differs = *hash != info.hash;
    // The path is a view into the document, which still lives when the hashes are merged into the
    // cache.
    fresh.emplace_back(info.path, CachedFileInfo{std::move(*hash), mtime});
    return differs;
}

// True when the entry needs an update.
bool check_single_file(CheckRun& run, LocalFiles& local, FreshHashes& fresh, const FileInfoView& info) {
    // fetch_add hands each count value to exactly one call, so only one call sees count == n.
    const std::uint64_t count = run.processed_count.fetch_add(1) + 1;
    // Only every 100th entry and the last send an event, e.g. counts 100, 200, ... and 1234 for n
    // = 1234.
    if (count % 100 == 0 || count == run.n) {
        FileCheckProgress p;
        p.current_file = std::string(info.path);
        // For example, count 250 of n 1000 gives 25.0.
        p.progress = static_cast<double>(count) / static_cast<double>(run.n) * 100.0;
        p.current_count = count;
        p.total_files = run.n;
        p.elapsed_time = seconds_since(run.start);
        p.files_to_update = run.update_count.load();
        run.window.emit("file_check_progress", to_json(p));
    }
    run.bar.inc(1);
    if (!entry_needs_update(run, local, fresh, info)) return false;
    run.update_count.fetch_add(1);
    run.update_size.fetch_add(info.size);
    return true;
}

}  // namespace

core::Result<std::vector<FileInfo>> get_files_to_update(const CheckOptions& options, commands::EventTarget& window) {
    core::out_line("Starting get_files_to_update");
    const auto start = Clock::now();
    auto doc = fetch_hash_list_entries(options.hash_file_url, options.hash_list);
    if (!doc) return core::err(doc.error());
    auto folder = options.game_folder();
    if (!folder) return core::err(folder.error());
    core::out_line("Local game path: " + folder->string());
    core::out_line("Attempting to read server hash file");
    if (!doc->has_files()) return core::err("Invalid server hash file format");
    const auto& entries = doc->entries();
    const std::uint64_t n = entries.size();
    core::out_line("Server hash file parsed, " + std::to_string(n) + " files found");
    core::out_line("Starting file comparison");

    // A folder that cannot be opened leaves every entry needing an update.
    auto root = GameFolder::open(*folder);
    // The cache starts empty and is filled only if a cache file loads.
    CheckRun run{entries, n, start, {}, {}, {}, {}, ConsoleProgressBar(n), window, options.hashed_files};
    std::optional<CacheFileStamp> read_as;
    if (options.cache_file) {
        CacheFileStamp stamp;
        if (auto loaded = load_file_cache(*options.cache_file, &stamp)) {
            run.cache = std::move(*loaded);
            // Its stamp is kept so that a file changed during the run can be spotted before the
            // cache is skipped.
            read_as = stamp;
        }
    }

    // Each chunk marks its own entries; the answer is read off in list order.
    std::vector<unsigned char> needs_update(n);
    struct Worker {
        explicit Worker(int root_fd) : local(root_fd) {}
        LocalFiles local;
        FreshHashes fresh;
    };
    // Every Worker is built with the folder's descriptor, or -1 when it could not be opened.
    tbb::enumerable_thread_specific<Worker> workers(root ? root->fd() : -1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
        Worker& mine = workers.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            needs_update[i] = check_single_file(run, mine.local, mine.fresh, entries[i]);
    });
    run.bar.finish_with_message("File comparison completed");
    bool cache_changed = false;
    // Merged only after the pool has finished, so the cache is never changed while workers read
    // it; a change in any entry marks the cache as changed.
    for (Worker& w : workers)
        for (auto& [path, info] : w.fresh) cache_changed |= set_cache_entry(run.cache, path, std::move(info));

    std::vector<FileInfo> result;
    // update_count equals the number of marked entries, so this is the exact size.
    result.reserve(run.update_count.load());
    for (std::uint64_t i = 0; i < n; ++i)
        if (needs_update[i]) result.push_back(entries[i].to_file_info());

    // Rewriting an unchanged cache costs a whole file and an fsync at every
    // start. It is still written when the file is not the one read: missing,
    // malformed, or cleared or saved by someone else meanwhile.
    const bool unchanged = !cache_changed && read_as && cache_file_stamp(*options.cache_file) == read_as;
    core::Status saved = unchanged            ? core::Status()
                         : options.cache_file ? save_file_cache(*options.cache_file, run.cache)
                                              : core::Status(core::err(options.cache_file.error()));
    if (!saved) core::err_line("Failed to save cache to disk: " + saved.error());
    const auto elapsed = Clock::now() - start;
    core::out_line("File comparison completed. Files to update: " + std::to_string(result.size()));
    FileCheckCompleted done;
    done.total_files = n;
    done.files_to_update = result.size();
    done.total_size = run.update_size.load();
    // Whole seconds, truncated.
    done.total_time_seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    // Guards against dividing by zero; e.g. 1500 ms over 300 files gives 5.0 ms.
    if (n > 0) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        done.average_time_per_file_ms = static_cast<double>(ms) / static_cast<double>(n);
    }
    window.emit("file_check_completed", to_json(done));
    return result;
}

core::Result<bool> check_update_required(const CheckOptions& options, commands::EventTarget& window) {
    auto files = get_files_to_update(options, window);
    if (!files) return core::err(files.error());
    // True when at least one file needs an update.
    return !files->empty();
}

}  // namespace velmor::gamefiles

/*
 * Fetches one game file: it checks the relative path, makes sure the game folder exists, opens the
 * target's folder beneath it, lets a session sweep that folder, then streams the body through a
 * Transfer sink. The sink judges the final head's status and announced length, opens the temporary
 * PartFile only for a 2xx answer, and writes and hashes each chunk while feeding the speed window
 * and the throttled progress events. Afterwards a 404 becomes a download_error event, a recorded
 * failure comes before the client's own error, and the file is committed only when its hash
 * matches the listed one.
 */
#include "downloads/file_download.h"

#include <cstdio>
#include <optional>

#include "core/console_lines.h"
#include "downloads/download_session.h"
#include "downloads/download_target.h"
#include "gamefiles/payloads.h"
#include "gamefiles/temporary_name.h"
#include "net/client.h"

namespace velmor::downloads {

namespace {

// One file's transfer: the status judged at the final head, the body written
// to the temporary file and hashed beside it.
struct Transfer : net::Sink {
    // Every member is a reference to the caller's arguments, so a Transfer must not outlive the
    // update_file_internal call that builds it on its stack.
    Transfer(commands::EventTarget& window, const DownloadInputs& in, SpeedWindow& speed,
             const DownloadOptions& options, const TargetFolder& folder)
        : window(window), in(in), speed(speed), options(options), folder(folder) {}
    bool head(const net::Head& head) override;
    bool body(const char* data, std::size_t size) override;

    commands::EventTarget& window;
    const DownloadInputs& in;
    SpeedWindow& speed;
    const DownloadOptions& options;
    const TargetFolder& folder;
    // Past the listed size the file cannot be the one the list names, and a
    // body without end would fill the disk.
    void refuse_as_oversized() {
        failure = "File is larger than its listed size of " + std::to_string(in.file_info.size) +
                  " bytes: " + in.file_info.path;
    }

    // not_found is set only by a 404 head; failure holds the reason the sink stopped; part stays
    // empty until a head passes every check; done counts body bytes written so far.
    bool not_found = false;
    std::optional<std::string> failure{};
    std::optional<PartFile> part{};
    std::uint64_t expected = 0;
    std::uint64_t done = 0;
    SteadyClock::time_point start{};
    std::optional<EventThrottle> throttle{};
};

gamefiles::DownloadProgress progress_of(const Transfer& t, SteadyClock::time_point now) {
    gamefiles::DownloadProgress p;
    p.file_name = t.in.file_info.path;
    // Progress counts files, not bytes: file 3 of 12 on disk gives 25.0 however far the current
    // file has come.
    p.progress = static_cast<double>(t.in.current_file_on_disk_index) / static_cast<double>(t.in.total_files_on_disk) *
                 100.0;
    p.speed = t.speed.speed();
    // This file's bytes are added to the run's total before it.
    p.downloaded_bytes = t.in.downloaded_size + t.done;
    p.total_bytes = t.in.total_size;
    p.total_files = t.in.total_files_on_disk;
    // Measured from this file's accepted head, not from the start of the run.
    p.elapsed_time = std::chrono::duration<double>(now - t.start).count();
    p.current_file_index = t.in.current_file_on_disk_index;
    return p;
}

void send_throttled(const Transfer& t, SteadyClock::time_point now) {
    gamefiles::DownloadProgress p = progress_of(t, now);
    char pct[64];
    // Two decimals, e.g. 25.0 prints as "25.00".
    std::snprintf(pct, sizeof pct, "%.2f", p.progress);
    core::out_line("Current file: " + p.file_name + ", Download avg speed: " + format_bytes(p.speed) +
                   "/s, Progress: " + pct + "% (global)");
    t.window.emit("download_progress", gamefiles::to_json(p));
}

// Returning false stops the transfer; the reason is left in not_found or failure for
// update_file_internal to read.
bool Transfer::head(const net::Head& head) {
    const long status = head.status;
    if (status == 404) {
        not_found = true;
        return false;
    }
    if (status < 200 || status > 299) {
        failure = "Download failed with HTTP status " + std::to_string(status) + " for file: " + in.file_info.path;
        return false;
    }
    // An encoded body's announced length is not what will be written.
    if (head.content_length && !head.encoded && *head.content_length > in.file_info.size) {
        refuse_as_oversized();
        return false;
    }
    // The throttle forces an event when done reaches this value; with no announced length the
    // listed size is used, e.g. a listed 5000 bytes fires the last event at 5000.
    expected = head.content_length ? *head.content_length : in.file_info.size;
    // Opened only after the status and length checks, so a refused answer never creates a
    // temporary file.
    auto opened = PartFile::open(folder);
    if (!opened) {
        failure = opened.error();
        return false;
    }
    part.emplace(std::move(*opened));
    start = options.now();
    // Seeds the window with the run total before this file only when it has no sample yet; a
    // window shared across files keeps its earlier samples.
    if (speed.empty()) speed.add(start, in.downloaded_size);
    throttle.emplace(start, expected);
    core::out_line("Downloading file: " + in.file_info.path);
    return true;
}

bool Transfer::body(const char* data, std::size_t len) {
    // A body that arrives with no accepted head ends the transfer.
    if (!part) return false;
    // done never exceeds the listed size, so the subtraction cannot wrap: with size 1000 and done
    // 900, a 200-byte chunk is refused since 200 > 100.
    if (len > in.file_info.size - done) {
        refuse_as_oversized();
        return false;
    }
    if (auto st = part->write(data, len); !st) {
        failure = st.error();
        return false;
    }
    done += len;
    const auto now = options.now();
    // Samples are run totals, so the speed stays continuous from one file to the next.
    speed.add(now, in.downloaded_size + done);
    if (throttle->due(now, done)) send_throttled(*this, now);
    return true;
}

}  // namespace

net::Limits game_file_limits() {
    net::Limits limits;
    limits.stall_limit = std::chrono::seconds(60);
    return limits;
}

std::string request_address(const std::string& url) {
    std::string out = url;
    auto at = out.find("/files/");
    if (at != std::string::npos) out.replace(at, 7, "/");
    return out;
}

core::Result<std::uint64_t> update_file_internal(commands::EventTarget& window, const DownloadInputs& in,
                                                 SpeedWindow& speed, const DownloadOptions& options,
                                                 DownloadSession* session) {
    const gamefiles::FileInfo& file = in.file_info;
    // Asked again on every call, so a changed setting takes effect from the next file.
    auto folder_path = options.game_folder();
    if (!folder_path) return core::err(folder_path.error());
    // Checked before anything is created on disk.
    if (file.path.empty() || gamefiles::is_refused_path(file.path)) {
        std::string text = "Invalid file path: " + file.path;
        if (gamefiles::names_temporary_file(file.path)) text += ": the download names its temporary files so";
        return core::err(text);
    }
    // An empty folder path skips creation and is passed to GameFolder::open as it stands.
    if (!folder_path->empty()) {
        std::error_code ec;
        std::filesystem::create_directories(*folder_path, ec);
        if (ec) return core::err(ec.message());
    }
    auto root = gamefiles::GameFolder::open(*folder_path);
    if (!root) return core::err(root.error());
    auto folder = TargetFolder::create(*root, file.path);
    if (!folder) return core::err(folder.error());
    if (session) session->sweep(folder->fd());

    net::Request request(request_address(file.url));
    // Game files never go through a proxy, whatever the environment says.
    request.use_proxy = false;
    request.buffer_size = 512 * 1024;
    request.limits = options.file_limits;
    Transfer t{window, in, speed, options, *folder};
    // With a session the request shares the run's connections; without one it is a single request
    // of its own.
    auto answer = session ? session->perform(request, t) : net::perform_once(request, t);

    // A 404 is checked first so the window gets a download_error event; the sink's own failure
    // text comes before the client's error, which only reports that the sink stopped.
    if (t.not_found) {
        const std::string message = "Downloading File not found on server: " + file.path;
        window.emit("download_error", gamefiles::to_json(gamefiles::DownloadErrorInfo{file.path, message}));
        return core::err(message);
    }
    if (t.failure) return core::err(*t.failure);
    if (!answer) return core::err(answer.error());
    // part is set only by an accepted head, so an empty one here means no head was accepted.
    if (!t.part) return core::err("The server sent no answer for file: " + file.path);
    // On a mismatch the target is left as it was and the PartFile's destructor removes the
    // temporary file.
    if (t.part->digest() != file.hash) return core::err("Hash mismatch for file: " + file.path);
    if (auto st = t.part->commit(); !st) return core::err(st.error());
    // One last unthrottled event after the commit.
    window.emit("download_progress", gamefiles::to_json(progress_of(t, options.now())));
    core::out_line("File download completed: " + file.path);
    return t.done;
}

// A fresh speed window and no session, so the reported speed covers this one file only.
core::Result<std::uint64_t> update_file(commands::EventTarget& window, const DownloadInputs& in,
                                        const DownloadOptions& options) {
    SpeedWindow speed;
    return update_file_internal(window, in, speed, options);
}

}  // namespace velmor::downloads

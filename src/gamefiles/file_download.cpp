/*
 * Downloads one game file over HTTP into its .part file and commits it over the target only when
 * the body's SHA-256 matches the hash list's. update_file_internal opens the game folder and the
 * target's folder and sweeps leftovers there. It then runs one blocking curl transfer whose header
 * and body callbacks share a Transfer: the header callback judges the final status and opens the
 * PartFile, and the body callback writes, counts bytes and feeds the speed window and throttled
 * progress events. Afterwards the outcome is read in a fixed order, with not-found and recorded
 * failures ahead of curl's own code.
 */
#include "gamefiles/file_download.h"

#include <cstdio>
#include <optional>

#include <curl/curl.h>

#include "gamefiles/console_lines.h"
#include "gamefiles/download_session.h"
#include "gamefiles/download_target.h"
#include "gamefiles/http_client.h"
#include "gamefiles/payloads.h"

namespace velmor::gamefiles {

namespace {

// One file's transfer, shared with curl's callbacks.
struct Transfer {
    commands::EventTarget& window;
    const DownloadInputs& in;
    SpeedWindow& speed;
    const DownloadOptions& options;
    const TargetFolder& folder;
    CURL* easy = nullptr;
    HeadTracker head{};
    // Set on a 404 final head; it aborts the transfer and is reported as a download_error event
    // rather than a plain failure.
    bool not_found = false;
    // The first failure met inside a callback; its text is returned instead of curl's error for
    // the aborted transfer.
    std::optional<std::string> failure{};
    // Empty until a 2xx final head is in; the body callback refuses data while it is empty.
    std::optional<PartFile> part{};
    std::uint64_t expected = 0;
    // Body bytes of this file written so far, added to the earlier files' bytes for the global
    // counts.
    std::uint64_t done = 0;
    SteadyClock::time_point start{};
    std::optional<EventThrottle> throttle{};
};

DownloadProgress progress_of(const Transfer& t, SteadyClock::time_point now) {
    DownloadProgress p;
    p.file_name = t.in.file_info.path;
    // Progress counts files, not bytes: at file 3 of 10 it reads 30 whatever the current file's
    // size.
    p.progress = static_cast<double>(t.in.current_file_on_disk_index) / static_cast<double>(t.in.total_files_on_disk) * 100.0;
    p.speed = t.speed.speed();
    p.downloaded_bytes = t.in.downloaded_size + t.done;
    p.total_bytes = t.in.total_size;
    p.total_files = t.in.total_files_on_disk;
    p.elapsed_time = std::chrono::duration<double>(now - t.start).count();
    p.current_file_index = t.in.current_file_on_disk_index;
    return p;
}

void send_throttled(const Transfer& t, SteadyClock::time_point now) {
    DownloadProgress p = progress_of(t, now);
    char pct[64];
    std::snprintf(pct, sizeof pct, "%.2f", p.progress);
    out_line("Current file: " + p.file_name + ", Download avg speed: " + format_bytes(p.speed) + "/s, Progress: " + pct +
             "% (global)");
    t.window.emit("download_progress", to_json(p));
}

// The final head is in: judge the status, then open the temporary file.
bool on_final_head(Transfer& t) {
    const long status = t.head.status;
    if (status == 404) {
        t.not_found = true;
        return false;
    }
    if (status < 200 || status > 299) {
        t.failure = "Download failed with HTTP status " + std::to_string(status) + " for file: " + t.in.file_info.path;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Content-Length when the server sent one; otherwise curl reports -1 and the hash list's size
    // is used, so expected always has a value.
    t.expected = length >= 0 ? static_cast<std::uint64_t>(length) : t.in.file_info.size;
    auto part = PartFile::open(t.folder);
    if (!part) {
        t.failure = part.error();
        return false;
    }
    t.part.emplace(std::move(*part));
    t.start = t.options.now();
    // Only an empty window is seeded with the bytes already downloaded; a shared window keeps the
    // samples earlier files left.
    if (t.speed.empty()) t.speed.add(t.start, t.in.downloaded_size);
    t.throttle.emplace(t.start, t.expected);
    out_line("Downloading file: " + t.in.file_info.path);
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // Returning less than was given makes curl abort the transfer; that happens when the final
    // head is complete but rejected or the .part cannot be opened.
    if (t.head.feed(std::string_view(data, size * n)) && !on_final_head(t)) return 0;
    return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    // No .part means no accepted final head, so the data is refused and the transfer aborts.
    if (!t.part) return 0;
    if (auto st = t.part->write(data, len); !st) {
        t.failure = st.error();
        return 0;
    }
    t.done += len;
    const auto now = t.options.now();
    t.speed.add(now, t.in.downloaded_size + t.done);
    // throttle is set here, because on_final_head sets it right after part, and part is checked
    // above.
    if (t.throttle->due(now, t.done)) send_throttled(t, now);
    return len;
}

struct EasyHandle {
    CURL* h;
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

}  // namespace

std::string request_address(const std::string& url) {
    std::string out = url;
    auto at = out.find("/files/");
    // Drops the first "/files/" segment: "a/files/b/c" becomes "a/b/c"; an address without it is
    // used as it is.
    if (at != std::string::npos) out.replace(at, 7, "/");
    return out;
}

core::Result<std::uint64_t> update_file_internal(commands::EventTarget& window, const DownloadInputs& in,
                                                 SpeedWindow& speed, const DownloadOptions& options,
                                                 DownloadSession* session) {
    const FileInfo& file = in.file_info;
    auto folder_path = options.game_folder();
    if (!folder_path) return core::err(folder_path.error());
    if (file.path.empty() || is_refused_path(file.path)) return core::err("Invalid file path: " + file.path);
    if (!folder_path->empty()) {
        std::error_code ec;
        std::filesystem::create_directories(*folder_path, ec);
        if (ec) return core::err(ec.message());
    }
    auto root = GameFolder::open(*folder_path);
    if (!root) return core::err(root.error());
    auto folder = TargetFolder::create(*root, file.path);
    if (!folder) return core::err(folder.error());
    // With a session its shared sweep is used across that session's files; otherwise a local sweep
    // serves this call only.
    LeftoverSweep own_sweep;
    (session ? session->leftovers() : own_sweep).sweep(folder->fd());

    char errbuf[CURL_ERROR_SIZE];
    EasyHandle easy{new_easy_handle(request_address(file.url), errbuf)};
    if (!easy.h) return core::err("failed to create the HTTP client");
    Transfer t{window, in, speed, options, *folder};
    t.easy = easy.h;
    // Game files never go through a proxy, whatever the environment says.
    curl_easy_setopt(easy.h, CURLOPT_PROXY, "");
    curl_easy_setopt(easy.h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    // Together with the next line, curl aborts when fewer than 1 byte per second arrives for
    // stall_limit seconds.
    curl_easy_setopt(easy.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy.h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    curl_easy_setopt(easy.h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy.h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy.h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy.h, CURLOPT_WRITEDATA, &t);
    if (session) session->attach(easy.h);
    const CURLcode rc = curl_easy_perform(easy.h);

    // Checked before rc, because a 404 or a callback failure ends curl_easy_perform with a write
    // error whose text would hide the cause.
    if (t.not_found) {
        const std::string message = "Downloading File not found on server: " + file.path;
        window.emit("download_error", to_json(DownloadErrorInfo{file.path, message}));
        return core::err(message);
    }
    if (t.failure) return core::err(*t.failure);
    if (rc != CURLE_OK) return core::err(curl_error_text(rc, errbuf));
    // rc is OK yet no 2xx final head ever opened a .part.
    if (!t.part) return core::err("The server sent no answer for file: " + file.path);
    // On a mismatch the .part is dropped uncommitted, which removes it, and the old target stays
    // as it was.
    if (t.part->digest() != file.hash) return core::err("Hash mismatch for file: " + file.path);
    if (auto st = t.part->commit(); !st) return core::err(st.error());
    // A last, unthrottled event, so the final counts are sent even when the throttle held the
    // previous one back.
    window.emit("download_progress", to_json(progress_of(t, options.now())));
    out_line("File download completed: " + file.path);
    return t.done;
}

core::Result<std::uint64_t> update_file(commands::EventTarget& window, const DownloadInputs& in,
                                        const DownloadOptions& options) {
    // A fresh speed window and no session, so this folder's leftovers are swept by a sweep of its
    // own.
    SpeedWindow speed;
    return update_file_internal(window, in, speed, options);
}

}  // namespace velmor::gamefiles

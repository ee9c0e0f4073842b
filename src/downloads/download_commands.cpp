// The download commands: they read the hash list's address and the game
// folder setting and hand them to the downloads, whose bodies take them as
// parameters.
#include "downloads/download_commands.h"

#include <atomic>

#include "downloads/file_download.h"
#include "gamefiles/game_folder_setting.h"
#include "velmorlib/config.h"

namespace velmor::downloads {

namespace {

using commands::Answer;
using commands::CallContext;
using commands::Command;
using commands::RunOn;

// The options carry the game-folder setting from gamefiles::configured_game_folder; every other
// field keeps its default.
DownloadOptions download_options() {
    DownloadOptions o;
    o.game_folder = gamefiles::configured_game_folder;
    return o;
}

Answer run_update_file(CallContext& ctx) {
    // fileInfo is read as raw JSON and parsed here; a malformed value becomes the call's error.
    auto info = gamefiles::read_file_info(ctx.args.raw("fileInfo"));
    if (!info) return core::err(info.error());
    // The six counters are read in the order DownloadInputs takes them; each was already checked
    // as a u64 by its spec.
    DownloadInputs in{*info,
                      ctx.args.u64("totalFiles"),
                      ctx.args.u64("currentFileIndex"),
                      ctx.args.u64("totalSize"),
                      ctx.args.u64("downloadedSize"),
                      ctx.args.u64("totalFilesOnDisk"),
                      ctx.args.u64("currentFileOnDiskIndex")};
    // Answers with the byte count returned by the single download.
    auto bytes = update_file(ctx.window, in, download_options());
    if (!bytes) return core::err(bytes.error());
    return core::json(*bytes);
}

Answer run_download_all_files(CallContext& ctx, std::atomic<bool>& running) {
    auto files = gamefiles::read_file_info_array(ctx.args.raw("filesToUpdate"));
    if (!files) return core::err(files.error());
    // The hash list's address is read from the config value HASH_FILE_URL on each call.
    auto sizes = download_all_files(ctx.window, *files, velmorlib::get_config_value("HASH_FILE_URL"),
                                    download_options(), running);
    if (!sizes) return core::err(sizes.error());
    return core::json(*sizes);
}

}  // namespace

void register_download_commands(commands::CommandTable& table, services::Services& services) {
    // Both commands run on the pool, so the main thread is not held while files transfer.
    table.add(Command{.name = "update_file",
                      .run = RunOn::Pool,
                      .args = {gamefiles::file_info_arg("fileInfo"), commands::u64_arg("totalFiles"),
                               commands::u64_arg("currentFileIndex"), commands::u64_arg("totalSize"),
                               commands::u64_arg("downloadedSize"), commands::u64_arg("totalFilesOnDisk"),
                               commands::u64_arg("currentFileOnDiskIndex")},
                      .body = run_update_file});
    table.add(Command{.name = "download_all_files",
                      .run = RunOn::Pool,
                      .args = {gamefiles::file_info_array_arg("filesToUpdate")},
                      .body = [&running = services.download_running](CallContext& ctx) {
                          return run_download_all_files(ctx, running);
                      }});
}

}  // namespace velmor::downloads

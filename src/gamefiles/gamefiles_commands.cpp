// The game-file commands: they read the hash list's address and the game
// folder setting and hand them to the checks and the download, whose bodies
// take them as parameters.
#include "gamefiles/gamefiles_commands.h"

#include <atomic>

#include "gamefiles/connection_check.h"
#include "gamefiles/file_cache.h"
#include "gamefiles/file_download.h"
#include "gamefiles/folder_check.h"
#include "settings/settings_file.h"
#include "velmorlib/config.h"

namespace velmor::gamefiles {

namespace {

using commands::Answer;
using commands::CallContext;
using commands::Command;
using commands::RunOn;

core::Result<std::filesystem::path> configured_game_folder() {
    auto s = settings::load_config();
    if (!s) return core::err(s.error());
    return s->game_folder;
}

CheckOptions check_options() {
    CheckOptions o;
    o.hash_file_url = velmorlib::get_config_value("HASH_FILE_URL");
    o.game_folder = configured_game_folder;
    o.cache_file = get_cache_file_path();
    return o;
}

Answer run_clear_cache(CallContext&) {
    auto path = get_cache_file_path();
    if (!path) return core::err(path.error());
    auto st = clear_cache(*path);
    if (!st) return core::err(st.error());
    return json(nullptr);
}

Answer run_get_files_to_update(CallContext& ctx) {
    auto files = get_files_to_update(check_options(), *ctx.window);
    if (!files) return core::err(files.error());
    return to_json(*files);
}

Answer run_check_update_required(CallContext& ctx) {
    auto required = check_update_required(check_options(), *ctx.window);
    if (!required) return core::err(required.error());
    return json(*required);
}

DownloadOptions download_options() {
    DownloadOptions o;
    o.game_folder = configured_game_folder;
    return o;
}

Answer run_update_file(CallContext& ctx) {
    auto info = read_file_info(ctx.args.raw("fileInfo"));
    if (!info) return core::err(info.error());
    DownloadInputs in{*info,
                      ctx.args.u64("totalFiles"),
                      ctx.args.u64("currentFileIndex"),
                      ctx.args.u64("totalSize"),
                      ctx.args.u64("downloadedSize"),
                      ctx.args.u64("totalFilesOnDisk"),
                      ctx.args.u64("currentFileOnDiskIndex")};
    auto bytes = update_file(*ctx.window, in, download_options());
    if (!bytes) return core::err(bytes.error());
    return json(*bytes);
}

Answer run_download_all_files(CallContext& ctx, std::atomic<bool>& running) {
    auto files = read_file_info_array(ctx.args.raw("filesToUpdate"));
    if (!files) return core::err(files.error());
    auto sizes = download_all_files(*ctx.window, *files, velmorlib::get_config_value("HASH_FILE_URL"),
                                    download_options(), running);
    if (!sizes) return core::err(sizes.error());
    return json(*sizes);
}

Answer run_check_server_connection(CallContext&) {
    auto ok = check_server_connection(velmorlib::get_config_value("FILE_SERVER_URL"));
    if (!ok) return core::err(ok.error());
    return json(*ok);
}

}  // namespace

void register_gamefiles_commands(commands::CommandTable& table, app::Services& services) {
    table.add(Command{.name = "clear_cache", .run = RunOn::Main, .args = {}, .body = run_clear_cache});
    table.add(Command{.name = "get_files_to_update", .run = RunOn::Pool, .args = {}, .body = run_get_files_to_update});
    table.add(
        Command{.name = "check_update_required", .run = RunOn::Pool, .args = {}, .body = run_check_update_required});
    table.add(Command{
        .name = "check_server_connection", .run = RunOn::Pool, .args = {}, .body = run_check_server_connection});
    table.add(Command{.name = "update_file",
                      .run = RunOn::Pool,
                      .args = {file_info_arg("fileInfo"), commands::u64_arg("totalFiles"),
                               commands::u64_arg("currentFileIndex"), commands::u64_arg("totalSize"),
                               commands::u64_arg("downloadedSize"), commands::u64_arg("totalFilesOnDisk"),
                               commands::u64_arg("currentFileOnDiskIndex")},
                      .body = run_update_file});
    table.add(Command{.name = "download_all_files",
                      .run = RunOn::Pool,
                      .args = {file_info_array_arg("filesToUpdate")},
                      .body = [&running = services.download_running](CallContext& ctx) {
                          return run_download_all_files(ctx, running);
                      }});
}

}  // namespace velmor::gamefiles

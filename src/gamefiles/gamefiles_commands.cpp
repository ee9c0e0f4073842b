// The game-file check commands: they read the hash list's address and the
// game folder setting and hand them to the checks, whose bodies take them as
// parameters.
#include "gamefiles/gamefiles_commands.h"

#include "gamefiles/connection_check.h"
#include "gamefiles/file_cache.h"
#include "gamefiles/folder_check.h"
#include "gamefiles/game_folder_setting.h"
#include "velmorlib/config.h"

namespace velmor::gamefiles {

namespace {

using commands::Answer;
using commands::CallContext;
using commands::Command;
using commands::RunOn;

// Built afresh for each command, so the list's address and the cache path are read at every run;
// an error in the cache path is kept rather than returned, so the check still runs.
CheckOptions check_options() {
    CheckOptions o;
    o.hash_file_url = velmorlib::get_config_value("HASH_FILE_URL");
    o.game_folder = configured_game_folder;
    o.cache_file = get_cache_file_path();
    return o;
}

// The path's error and the clearing's error are each handed back as the command's error; success
// answers JSON null.
Answer run_clear_cache(CallContext&) {
    auto path = get_cache_file_path();
    if (!path) return core::err(path.error());
    auto st = clear_cache(*path);
    if (!st) return core::err(st.error());
    return json(nullptr);
}

// The list of files to update goes back as a JSON array of FileInfo objects.
Answer run_get_files_to_update(CallContext& ctx) {
    auto files = get_files_to_update(check_options(), ctx.window);
    if (!files) return core::err(files.error());
    return to_json(*files);
}

// Answers a JSON boolean that is true when any file needs an update.
Answer run_check_update_required(CallContext& ctx) {
    auto required = check_update_required(check_options(), ctx.window);
    if (!required) return core::err(required.error());
    return json(*required);
}

// The server address is read from the config value at each call.
Answer run_check_server_connection(CallContext&) {
    auto ok = check_server_connection(velmorlib::get_config_value("FILE_SERVER_URL"));
    if (!ok) return core::err(ok.error());
    return json(*ok);
}

}  // namespace

// clear_cache runs on the main thread; the three checks run on the pool, since the folder check
// hashes files and sends progress events while it works.
void register_gamefiles_commands(commands::CommandTable& table) {
    table.add(Command{.name = "clear_cache", .run = RunOn::Main, .args = {}, .body = run_clear_cache});
    table.add(Command{.name = "get_files_to_update", .run = RunOn::Pool, .args = {}, .body = run_get_files_to_update});
    table.add(
        Command{.name = "check_update_required", .run = RunOn::Pool, .args = {}, .body = run_check_update_required});
    table.add(Command{
        .name = "check_server_connection", .run = RunOn::Pool, .args = {}, .body = run_check_server_connection});
}

}  // namespace velmor::gamefiles

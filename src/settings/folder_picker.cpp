#include "settings/folder_picker.h"

#include "settings/ini_text.h"

namespace velmor::settings {

commands::Answer folder_answer(const std::optional<std::string>& chosen) {
    // A folder name that is not UTF-8 cannot be stored as text without
    // changing it, and a changed path would name another folder.
    if (!chosen || !decode_utf8(*chosen)) return core::err("Folder selection cancelled or failed");
    return commands::json(*chosen);
}

commands::Command folder_picker_command() {
    commands::Command cmd;
    cmd.name = "select_game_folder";
    cmd.run = commands::RunOn::Pool;
    cmd.deferred = [](commands::CallContext& ctx, commands::Resolver resolve) {
        // The shell shows the chooser on the main loop and calls back from
        // there; this worker returns at once.
        ctx.app.pick_folder(kFolderDialogTitle, "/",
                            [resolve = std::move(resolve)](const std::optional<std::string>& chosen) {
                                resolve(folder_answer(chosen));
                            });
    };
    return cmd;
}

}  // namespace velmor::settings

#pragma once
// The web-view shell: one frameless GTK window holding a WebKitGTK view that
// shows the asset table through the app scheme, the page bridge, and the one
// FIFO queue through which answers and events reach the page.
#include <functional>
#include <string>

#include "appinfo/app_context.h"
#include "commands/command_table.h"
#include "core/result.h"
#include "shell/page_queue.h"

namespace velmor::shell {

struct ShellOptions {
    // Started for WebDriver: allows automation and enables the test seams
    // (folder picker answered from `automation_folder`, message dialogs and
    // URL opens appended as JSON lines to `automation_record`).
    bool automation = false;
    std::string automation_folder;
    std::string automation_record;
};

// Parses the shell's own switches (--automation, --automation-folder=PATH,
// --automation-record=FILE); unknown arguments are ignored.
ShellOptions parse_shell_options(int argc, char** argv);

// Called once on the main thread after the window "main" exists and before
// the event loop runs; `app` lives as long as the event loop.
using SetupHook = std::function<core::Status(commands::AppHandle& app, bool main_window_exists)>;

// Creates the window and runs the GTK main loop until the window closes; the
// page's calls go to `dispatcher`, and `queue` is drained into the page.
// Both must outlive the process's last command. Returns the shell's error
// when it cannot start.
core::Status run(const appinfo::AppContext& context, const ShellOptions& options, commands::Dispatcher& dispatcher,
                 PageQueue& queue, const SetupHook& setup);

}  // namespace velmor::shell

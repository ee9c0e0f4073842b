// The launcher's entry and composition root: environment file, log pipeline,
// the services and the command table, the worker pool and the page queue,
// then the shell, which owns the main thread until the window closes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "app/composition.h"
#include "app/setup_hook.h"
#include "appinfo/app_context.h"
#include "core/env_file.h"
#include "core/fatal.h"
#include "core/log.h"
#include "core/task_pool.h"
#include "log/log_pipeline.h"
#include "platform/descriptor_limit.h"
#include "services/services.h"
#include "shell/automation.h"
#include "shell/page_queue.h"
#include "shell/shell.h"
#include "shell/web_process_folders.h"

int main(int argc, char** argv) {
    using namespace velmor;

    // Every connection to the game's message window costs a descriptor; the
    // session's soft limit would let a crowd of other processes' connections
    // shut the game client out.
    if (auto limit = platform::raise_descriptor_limit(); !limit)
        std::fprintf(stderr, "Failed to raise the descriptor limit: %s\n", limit.error().c_str());

    core::load_env_file();
    // While this is the only thread, and before WebKit starts its processes.
    shell::hand_user_folders_to_web_process();

    auto [line_tx, line_rx] = log::create_log_channel();
    if (auto st = core::log::set_logger(std::make_unique<log::LogForwarder>(line_tx)); !st)
        core::fatal("Failed to set logger: " + st.error());
    core::log::set_max_level(core::log::Level::Info);

    auto [event_tx, event_rx] = log::create_log_channel();

    // The relay runs on a runtime of its own, apart from the command workers.
    try {
        std::thread([rx = std::move(line_rx), tx = std::move(event_tx)]() mutable {
            log::log_relay_task(std::move(rx), tx);
        }).detach();
    } catch (const std::system_error& e) {
        core::fatal(std::string("Failed building the log runtime: ") + e.what());
    }
    line_tx = core::Sender<log::LogLine>();  // the logger holds the only sender now

    // None of these is ever destroyed: workers may still be running when the
    // window closes, and the process then exits without waiting for them.
    services::Services services;
    auto table = app::build_command_table(services);
    if (!table) core::fatal("Failed to build the command table: " + table.error());

    auto context = appinfo::build_app_context();
    if (!context) core::fatal(context.error());

    auto options = shell::parse_shell_options(argc, argv);
    if (options.automation) shell::add_automation_commands(*table);
    if (auto st = table->status(); !st) core::fatal("error while running velmor shell application: " + st.error());

    core::TaskPool pool;
    commands::Dispatcher dispatcher(*table, pool);
    shell::PageQueue queue;
    auto events = std::make_shared<core::Receiver<log::LogLine>>(std::move(event_rx));
    auto status = shell::run(*context, options, dispatcher, queue,
                             [events](commands::AppHandle& app, bool main_exists) {
                                 return app::setup_hook(app, main_exists, std::move(*events));
                             });
    if (!status) core::fatal("error while running velmor shell application: " + status.error());
    std::fflush(stdout);
    std::_Exit(0);
}

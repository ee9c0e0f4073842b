#include "app/setup_hook.h"

#include <memory>
#include <thread>

#include "core/console_lines.h"
#include "core/fatal.h"

namespace velmor::app {

core::Status setup_hook(commands::AppHandle& app, bool main_window_exists, core::Receiver<log::LogLine> log_events) {
    if (!main_window_exists) {
        core::fatal("expected the window \"main\" to exist, found nothing");
    }
    core::out_line("velmor shell setup started");
    // The event task lives as long as the process; the application handle
    // outlives it because the process ends with the event loop.
    std::thread([&app, rx = std::move(log_events)]() mutable { log::log_event_task(app, std::move(rx)); }).detach();
    core::out_line("velmor shell setup completed");
    return {};
}

}  // namespace velmor::app

#include "app/setup_hook.h"

#include <cstdio>

#include "core/fatal.h"
#include <cstdlib>
#include <memory>
#include <thread>

namespace velmor::app {

core::Status setup_hook(commands::AppHandle& app, bool main_window_exists, core::Receiver<log::LogLine> log_events) {
    if (!main_window_exists) {
        core::fatal("expected the window \"main\" to exist, found nothing");
    }
    std::puts("velmor shell setup started");
    std::fflush(stdout);
    // The event task lives as long as the process; the application handle
    // outlives it because the process ends with the event loop.
    std::thread([&app, rx = std::move(log_events)]() mutable { log::log_event_task(app, std::move(rx)); }).detach();
    std::puts("velmor shell setup completed");
    std::fflush(stdout);
    return {};
}

}  // namespace velmor::app

#pragma once
#include "commands/invocation.h"
#include "core/channel.h"
#include "core/result.h"
#include "core/task_pool.h"
#include "log/log_pipeline.h"

namespace velmor::app {

// Runs once when the window "main" exists: prints the two set-up lines and
// starts the task that turns log lines into `log_message` events.
core::Status setup_hook(commands::AppHandle& app, bool main_window_exists, core::Receiver<log::LogLine> log_events);

}  // namespace velmor::app

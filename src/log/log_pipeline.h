#pragma once
// Carries the game module's log records, and only those, to standard output
// and to the page as `log_message` events.
#include <string>
#include <string_view>
#include <utility>

#include "commands/invocation.h"
#include "core/channel.h"
#include "core/log.h"

namespace velmor::log {

using LogLine = std::string;
inline constexpr std::size_t kLogChannelCapacity = 100;

std::pair<core::Sender<LogLine>, core::Receiver<LogLine>> create_log_channel();

// "LEVEL - message"
LogLine format_log_line(core::log::Level level, std::string_view message);

class LogForwarder : public core::log::Logger {
public:
    explicit LogForwarder(core::Sender<LogLine> sender) : sender_(std::move(sender)) {}
    bool enabled(core::log::Level level, std::string_view target) const override;
    void log(const core::log::Record& record) override;  // never blocks
    void flush() override {}

private:
    core::Sender<LogLine> sender_;
};

// Prints each line behind "Velmorlib: " and passes it on; runs until the line
// channel closes. `out` and `err` default to the process's streams.
void log_relay_task(core::Receiver<LogLine> lines, const core::Sender<LogLine>& events, std::FILE* out = stdout,
                    std::FILE* err = stderr);

// Emits each line as `log_message` to all windows; runs until its channel closes.
void log_event_task(commands::EventTarget& app, core::Receiver<LogLine> lines);

}  // namespace velmor::log

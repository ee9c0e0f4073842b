/*
 * Carries the game module's log records to the page. A LogForwarder, installed as a logger,
 * formats each record it accepts and hands it to a bounded channel without waiting. log_relay_task
 * prints each line it receives and sends it on through `events`. log_event_task emits each line
 * from its receiver as a page event. Both tasks end when their receiving channel closes.
 */
#include "log/log_pipeline.h"

#include "core/console_lines.h"

namespace velmor::log {

std::pair<core::Sender<LogLine>, core::Receiver<LogLine>> create_log_channel() {
    return core::make_channel<LogLine>(kLogChannelCapacity);
}

LogLine format_log_line(core::log::Level level, std::string_view message) {
    LogLine line = core::log::level_name(level);
    line += " - ";
    line += message;
    return line;
}

bool LogForwarder::enabled(core::log::Level level, std::string_view target) const {
    // Only targets beginning with "velmorlib" pass, and only at levels that compare at or below
    // Info.
    return target.starts_with("velmorlib") && level <= core::log::Level::Info;
}

void LogForwarder::log(const core::log::Record& record) {
    if (!enabled(record.level, record.target)) return;
    // A full channel or a gone receiver drops the line: the caller may be a
    // window procedure and must not wait.
    (void)sender_.try_send(format_log_line(record.level, record.message));
}

void log_relay_task(core::Receiver<LogLine> lines, const core::Sender<LogLine>& events, std::FILE* out,
                    std::FILE* err) {
    while (auto line = lines.recv()) {
        core::write_line(out, "Velmorlib: " + *line);
        // A failed send leaves the line printed, and the loop goes on to the next line.
        if (!events.send(std::move(*line))) core::write_line(err, "Failed to send log message: channel closed");
    }
}

void log_event_task(commands::EventTarget& app, core::Receiver<LogLine> lines) {
    while (auto line = lines.recv()) app.emit("log_message", commands::json(*line));
}

}  // namespace velmor::log

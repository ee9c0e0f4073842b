#pragma once
// What exists only when the launcher is started for automation (WebDriver):
// the session hook-up, a record of what WebDriver cannot see (native message
// dialogs, URLs handed to the system browser, refused bridge messages), and
// one command that emits an event and then answers.
#include <string>

#include <webkit2/webkit2.h>

#include "commands/command_table.h"
#include "commands/invocation.h"

namespace velmor::shell {

// Appends JSON lines to a file; does nothing without a file name.
class AutomationRecord {
public:
    explicit AutomationRecord(std::string path) : path_(std::move(path)) {}
    void add(const commands::json& entry) const;

private:
    std::string path_;
};

// Allows automation on the context and hands WebDriver the launcher's own
// view (created controlled by automation), so its page storage is kept.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, const std::string& name,
                      const std::string& version);

// Test seam: `automation_emit_then_answer` {event, payload} emits the event to
// the calling window, then answers the payload.
inline constexpr const char* kEmitThenAnswer = "automation_emit_then_answer";
void add_automation_commands(commands::CommandTable& table);

}  // namespace velmor::shell

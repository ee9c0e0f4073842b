/*
 * Holds the pieces that exist only under automation: a record that appends one JSON line per entry
 * to a named file, the WebDriver session hook-up, and a test command. allow_automation enables
 * automation on the context and connects a heap-allocated target holding the view, name and
 * version. When a session starts, that name and the parsed version become the session's
 * application info. The session's create-web-view signal is then answered with the same view.
 */
#include "shell/automation.h"

#include <cstdio>
#include <optional>

#include "shell/bridge_protocol.h"

namespace velmor::shell {

void AutomationRecord::add(const commands::json& entry) const {
    // An empty path turns recording off, and a file that cannot be opened drops the entry; the
    // file is opened in append mode and closed again for each entry.
    if (path_.empty()) return;
    std::FILE* f = std::fopen(path_.c_str(), "a");
    if (!f) return;
    std::string line = dump_json(entry) + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

namespace {

struct AutomationTarget {
    WebKitWebView* view;
    std::string name;
    std::string version;
};

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<AutomationTarget*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* target = static_cast<AutomationTarget*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, target->name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that do not parse stay 0: "2.5" gives 2.5.0, and a non-numeric version gives 0.0.0.
    std::sscanf(target->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Every session shares the one target, so the handler returns the existing view rather than
    // making one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), target);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view, const std::string& name,
                      const std::string& version) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Lives as long as the context, which lives until the process ends.
    auto* target = new AutomationTarget{view, name, version};
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), target);
}

void add_automation_commands(commands::CommandTable& table) {
    // Any JSON is accepted as payload, since the check returns no error for every value.
    commands::ArgSpec any_payload{"payload", [](const commands::json&) { return std::optional<std::string>(); }};
    table.add(commands::Command{
        .name = kEmitThenAnswer,
        .run = commands::RunOn::Pool,
        .args = {commands::text_arg("event"), any_payload},
        .body = [](commands::CallContext& ctx) -> commands::Answer {
            // The event is queued while the body runs, and the answer only once it returns, so the
            // page sees the event before the answer.
            ctx.window.emit(ctx.args.text("event"), ctx.args.raw("payload"));
            return ctx.args.raw("payload");
        },
    });
}

}  // namespace velmor::shell

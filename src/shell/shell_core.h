#pragma once
// The shell's state for the life of the process, shared by its parts.
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "appinfo/app_context.h"
#include "commands/command_table.h"
#include "shell/automation.h"
#include "shell/page_queue.h"
#include "shell/shell.h"

namespace velmor::shell {

inline constexpr int kMainWindowId = 1;

struct Shell;

// Events sent through one window.
class WindowTarget : public commands::EventTarget {
public:
    WindowTarget(PageQueue& queue, int id) : queue_(queue), id_(id) {}
    void emit(const std::string& event, const commands::json& payload) override;
    void emit_all(const std::string& event, const std::vector<commands::json>& payloads) override;

private:
    PageQueue& queue_;
    int id_;
};

// The application as commands see it.
class ShellApp : public commands::AppHandle {
public:
    explicit ShellApp(Shell& shell) : shell_(shell) {}
    void emit(const std::string& event, const commands::json& payload) override;
    void run_on_main(std::function<void()> fn) override;
    void pick_folder(const std::string& title, const std::string& start_folder,
                     std::function<void(std::optional<std::string>)> done) override;

private:
    Shell& shell_;
};

struct Shell {
    Shell(const appinfo::AppContext& ctx, ShellOptions opts, commands::Dispatcher& d, PageQueue& q);

    const appinfo::AppContext& context;
    const ShellOptions options;
    commands::Dispatcher& dispatcher;
    PageQueue& queue;
    const std::string token;
    const std::string deliver_name;
    AutomationRecord record;
    ShellApp app;
    std::shared_ptr<WindowTarget> main_target;

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // A batch of answers and events is in the page and has not finished running.
    bool batch_in_page = false;
};

// shell_window.cpp: the window "main" with its view, loading the start page.
void create_main_window(Shell& shell);

// native_ops.cpp: what the bridge does besides commands.
void show_message(Shell& shell, const std::string& text, const std::string& title, const std::string& type,
                  commands::Resolver resolve);
void open_url(Shell& shell, const std::string& url, commands::Resolver resolve);
void start_dragging(Shell& shell);
void toggle_maximize(Shell& shell);
void pick_folder(Shell& shell, const std::string& title, const std::string& start_folder,
                 std::function<void(std::optional<std::string>)> done);

// bridge.cpp: messages from the page, and what is queued for it, one batch
// at a time: what comes while the page runs a batch goes with the next.
void connect_bridge(Shell& shell, WebKitUserContentManager* content);
void deliver_queued(Shell& shell);

}  // namespace velmor::shell

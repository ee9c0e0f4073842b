/*
 * Ties the shell together. Window targets and the app turn events into protocol text on the shared
 * page queue, and run_on_main hands work to the default main context. Shell's constructor makes
 * the run's token and delivery name and sets the queue's wake, which schedules deliver_queued as
 * an idle callback. run initializes GTK and creates a shell that lives for the whole process. It
 * then checks the random values, builds the main window, calls the setup hook and enters the GTK
 * main loop.
 */
#include "shell/shell.h"

#include "shell/bridge_protocol.h"
#include "shell/shell_core.h"

namespace velmor::shell {

void WindowTarget::emit(const std::string& event, const commands::json& payload) {
    queue_.push(id_, event_message(event, payload));
}

void WindowTarget::emit_all(const std::string& event, const std::vector<commands::json>& payloads) {
    std::vector<std::string> texts;
    texts.reserve(payloads.size());
    // The texts are built outside the queue's lock and pushed together, so they stay in order and
    // wake the loop once.
    for (const auto& payload : payloads) texts.push_back(event_message(event, payload));
    queue_.push_all(id_, std::move(texts));
}

void ShellApp::emit(const std::string& event, const commands::json& payload) {
    // Queued for kEveryWindow, so the event goes into every window's batch.
    shell_.queue.push(kEveryWindow, event_message(event, payload));
}

void ShellApp::run_on_main(std::function<void()> fn) {
    // A null context means the default main context: the function runs at once when the caller
    // owns that context, and is otherwise queued; the heap copy is deleted after it runs.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void ShellApp::pick_folder(const std::string& title, const std::string& start_folder,
                           std::function<void(std::optional<std::string>)> done) {
    // GTK wants the main thread; commands may ask from a worker.
    run_on_main([this, title, start_folder, done = std::move(done)]() mutable {
        shell::pick_folder(shell_, title, start_folder, std::move(done));
    });
}

Shell::Shell(const appinfo::AppContext& ctx, ShellOptions opts, commands::Dispatcher& d, PageQueue& q)
    : context(ctx),
      options(std::move(opts)),
      dispatcher(d),
      queue(q),
      token(random_hex_token()),
      deliver_name("__velmor_" + random_hex_token()),
      record(options.automation_record),
      app(*this),
      main_target(std::make_shared<WindowTarget>(queue, kMainWindowId)) {
    // The wake may come from any thread, and g_idle_add moves the delivery to the main loop;
    // set_wake also wakes at once for anything pushed before the shell existed.
    queue.set_wake([this] {
        g_idle_add(
            [](gpointer p) -> gboolean {
                deliver_queued(*static_cast<Shell*>(p));
                return G_SOURCE_REMOVE;
            },
            this);
    });
}

core::Status run(const appinfo::AppContext& context, const ShellOptions& options, commands::Dispatcher& dispatcher,
                 PageQueue& queue, const SetupHook& setup) {
    if (!gtk_init_check(nullptr, nullptr)) return core::err("failed to initialize GTK: no display available");

    // The shell lives until the process ends: workers may still be running
    // when the window closes, and the process then exits without waiting.
    auto* shell = new Shell(context, options, dispatcher, queue);
    // A token is 32 hex digits, and the delivery name is "__velmor_" (9 characters) plus 32; a
    // shorter value means random generation failed.
    if (shell->token.size() != 32 || shell->deliver_name.size() != 41)
        return core::err("failed to make the page bridge's token");

    create_main_window(*shell);
    // The hook is told whether the window was created, and a failing hook returns its status
    // before the loop starts.
    if (auto st = setup(shell->app, shell->window != nullptr); !st) return st;
    gtk_main();
    return {};
}

}  // namespace velmor::shell

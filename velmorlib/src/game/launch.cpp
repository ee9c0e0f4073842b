// The game module's part of a launch: from the session texts to the client's
// exit, with the message window open meanwhile.
#include "velmorlib/game/launch.h"

#include <limits>
#include <memory>
#include <thread>

#include "core/fatal.h"
#include "game_log.h"
#include "velmorlib/game/ipc.h"
#include "velmorlib/game/message_window.h"
#include "velmorlib/game/state.h"

namespace velmorlib::game {

namespace mw = platform::msgwin;

namespace {

using log::error;
using log::info;

using core::fatal;

void send_status(bool running) {
    // Start-up keeps a receiver for the whole process, so this cannot fail
    // unless the process was built wrongly.
    if (!GAME_STATUS_SENDER().send(running)) fatal("Failed to send game status: SendError { .. }");
}

// The window thread, with its failure (if any) kept for the launch.
struct WindowThread {
    std::thread thread;
    // Shared with the thread's lambda, so the text it writes is still reachable after the
    // WindowThread is moved out; it stays empty unless message_window_task threw.
    std::shared_ptr<std::string> failure = std::make_shared<std::string>();
};

core::Result<WindowThread> start_window_thread(MessageWindowContext ctx) {
    WindowThread w;
    try {
        // The lambda owns its copy of ctx, whose shared members keep the ready and client
        // notifiers alive for as long as the launch or the thread holds them.
        w.thread = std::thread([ctx = std::move(ctx), failure = w.failure]() mutable {
            try {
                message_window_task(ctx);
            } catch (const std::exception& e) {
                *failure = std::string("Message window failed: ") + e.what();
                // Without this, a throw before the window was ready would leave
                // launch_game_process waiting out its whole window_ready_limit.
                if (ctx.window_ready) ctx.window_ready->signal(core::err(*failure));
            }
        });
    } catch (const std::system_error& e) {
        // The std::thread constructor throws std::system_error when no thread can be started; then
        // nothing will signal window_ready, so the launch must fail here.
        return core::err(std::string("Failed to start the message window thread: ") + e.what());
    }
    return w;
}

// After the game: tells the window the game has exited and waits for its
// thread. When the published handle is missing, the handle the window
// reported at start-up still reaches it, so the wait always ends.
std::string end_message_window(WindowThread& w, std::optional<WindowHandle> started_as) {
    {
        auto slot = WINDOW_HANDLE().lock();
        if (slot.poisoned()) {
            error("Failed to acquire lock on WINDOW_HANDLE");
        } else if (slot.value()) {
            mw::post_message(*slot.value(), WM_GAME_EXITED, 0, 0);
            // Reset so the fallback post below doesn't send a second WM_GAME_EXITED.
            started_as.reset();
        } else {
            error("Window handle not found when trying to post WM_GAME_EXITED message");
        }
    }
    if (started_as) mw::post_message(*started_as, WM_GAME_EXITED, 0, 0);
    // The post comes first, because the window thread's message loop runs until WM_GAME_EXITED
    // reaches it.
    if (w.thread.joinable()) w.thread.join();
    return *w.failure;
}

void mark_not_running() {
    GAME_RUNNING().store(false);
    send_status(false);
    info("Game status set to not running");
}

}  // namespace

std::string status_form(const ExitStatus& status) {
    return "ExitStatus(ExitStatus(" + std::to_string(status.code) + "))";
}

core::Result<ExitStatus> run_game(const std::string& account_name, const std::string& characters_count,
                                  const std::string& ticket, const std::string& language, const std::string& game_path,
                                  const LaunchOptions& options) {
    info("Starting run_game function");
    // Checked here before the session texts are overwritten; launch_game_process checks again for
    // callers that reach it directly.
    if (is_game_running()) return core::err("Game is already running");
    set_credentials(account_name, characters_count, ticket, language, game_path);
    info("User Info - Characters_count: " + get_characters_count() + ", Lang: " + get_language() +
         ", Game Path: " + get_game_path());
    return launch_game_process(options);
}

core::Result<ExitStatus> launch_game_process(const LaunchOptions& options) {
    if (GAME_RUNNING().load()) return core::err("Game is already running");
    GAME_RUNNING().store(true);
    send_status(true);
    info("Game status set to running");
    info("Launching game for account: " + get_account_name());

    // The capacity is the largest size_t, so the queue has no practical bound.
    auto [request_tx, request_rx] = core::make_channel<ServerListRequest>(std::numeric_limits<std::size_t>::max());
    {
        auto slot = SERVER_LIST_REQUEST_SENDER().lock();
        if (slot.poisoned()) fatal("SERVER_LIST_REQUEST_SENDER lock poisoned");
        slot.value() = std::move(request_tx);  // closes the previous launch's queue
    }

    MessageWindowContext ctx;
    ctx.window_ready = std::make_shared<WindowReady>();
    ctx.client = std::make_shared<ClientProcess>();
    ctx.server_list = options.server_list;
    // The thread gets its own copy of ctx; the shared notifiers let this function and the window
    // thread signal each other through them.
    auto window = start_window_thread(ctx);
    if (!window) {
        mark_not_running();
        return core::err(window.error());
    }

    try {
        // Detached: the loop serves requests until its queue closes, which happens when the next
        // launch replaces the sender above.
        std::thread(server_list_request_loop, std::move(request_rx), options.server_list).detach();
    } catch (const std::system_error& e) {
        error(std::string("Failed to start the server list request loop: ") + e.what());
    }

    // Nothing means the limit passed; a failed result means the window thread reported an error.
    auto ready = ctx.window_ready->wait_for(options.window_ready_limit);
    if (!ready || !*ready) {
        // Names no client, so a request waiting in check_sender stops waiting and is refused as
        // coming from outside the game client.
        ctx.client->signal(std::nullopt);
        mark_not_running();
        if (!ready) {
            // A thread that never ran cannot be joined in bounded time.
            window->thread.detach();
            return core::err("The message window did not come up in time");
        }
        // The thread has already reported its failure and returns, so this join ends.
        window->thread.join();
        return core::err("The message window could not be opened: " + ready->error());
    }
    std::optional<WindowHandle> window_handle = **ready;

    const std::string program = get_game_path();
    auto pid = platform::process::spawn(program, {"-LANGUAGEEXT=" + get_language()});
    if (!pid) {
        ctx.client->signal(std::nullopt);
        end_message_window(*window, window_handle);
        return core::err(pid.error());
    }
    // From now on, account requests sent by this process, for a reply window it owns, get their
    // answers.
    ctx.client->signal(*pid);
    info("Game process spawned with PID: " + std::to_string(*pid));

    auto status = platform::process::wait_exit(*pid);
    if (!status) {
        end_message_window(*window, window_handle);
        return core::err(status.error());
    }
    info("Game process exited with status: " + status_form(*status));
    mark_not_running();

    // A window thread that threw turns the launch into an error, even when the game's exit status
    // was read.
    if (std::string failure = end_message_window(*window, window_handle); !failure.empty()) return core::err(failure);
    return *status;
}

}  // namespace velmorlib::game

// The launcher's message window: its thread, window procedure and replies.
#include "velmorlib/game/message_window.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "game_log.h"
#include "velmorlib/game/ipc.h"
#include "velmorlib/game/text.h"

namespace velmorlib::game {

namespace mw = platform::msgwin;

namespace {

using log::error;
using log::info;

std::string pointer_form(WindowHandle h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, h);
    return buf;
}

// Only the head of a payload is worth a log line.
constexpr std::size_t kLoggedPayloadBytes = 256;

std::string payload_line(std::span<const std::uint8_t> bytes) {
    std::string out = "Payload (hex): ";
    bool first = true;
    for (const auto& h : payload_to_hex(bytes.first(std::min(bytes.size(), kLoggedPayloadBytes)))) {
        if (!first) out += ' ';
        first = false;
        out += h;
    }
    if (bytes.size() > kLoggedPayloadBytes) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// Requests carrying the account's data are answered only to a window of the
// client process this launch started; both the sending process and the
// owner of the reply window must be that process. Gives that process, which
// the reply's own connection is checked against again.
std::optional<pid_t> launched_client_of(const MessageWindowContext& ctx, const mw::Message& m) {
    if (!ctx.client) return std::nullopt;
    auto pid = ctx.client->wait_for(kClientIdentityWait);
    if (!pid || !*pid) return std::nullopt;
    if (m.sender_pid != **pid) return std::nullopt;
    auto owner = mw::window_process(m.wparam);
    if (!owner || *owner != **pid) return std::nullopt;
    return **pid;
}

void handle_copy_data(const MessageWindowContext& ctx, const mw::Message& m) {
    info("Received WM_COPYDATA message");
    std::uint64_t id = m.copy->id;
    std::span<const std::uint8_t> payload = m.copy->bytes;
    info("Event ID: " + std::to_string(id));
    info(payload_line(payload));
    if (auto limit = request_payload_limit(id); limit && payload.size() > *limit) {
        error("Refused event ID: " + std::to_string(id) + ": its payload of " + std::to_string(payload.size()) +
              " bytes is larger than the " + std::to_string(*limit) + " it may carry");
        return;
    }

    WindowHandle client = m.wparam;
    WindowHandle self = m.hwnd;
    std::optional<pid_t> client_process;
    if (id == ACCOUNT_NAME_REQUEST || id == SESSION_TICKET_REQUEST || id == SERVER_LIST_REQUEST) {
        client_process = launched_client_of(ctx, m);
        if (!client_process) {
            error("Refused event ID: " + std::to_string(id) + " from a window outside the game client's process");
            return;
        }
    }
    // Requests that arrive while a reply waits for its recipient are served
    // inside that wait; past a few such waits a reply would nest too deep.
    const bool replies = id == ACCOUNT_NAME_REQUEST || id == SESSION_TICKET_REQUEST || id == SERVER_LIST_REQUEST ||
                         id == ENTER_LOBBY_OR_WORLD;
    if (replies && !mw::may_send()) {
        error("Refused event ID: " + std::to_string(id) + ": " + std::to_string(mw::kMaxSendNesting) +
              " replies are already waiting");
        return;
    }
    switch (id) {
        case ACCOUNT_NAME_REQUEST: {
            std::string name = get_account_name();
            info("Account Name Request - Sending: " + name);
            send_response(client, self, ACCOUNT_NAME_RESPONSE, utf16le_bytes(name), client_process);
            return;
        }
        case SESSION_TICKET_REQUEST: {
            std::string ticket = get_ticket();
            info("Session Ticket Request - Sending session ticket");
            std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(ticket.data()), ticket.size());
            send_response(client, self, SESSION_TICKET_RESPONSE, bytes, client_process);
            return;
        }
        case SERVER_LIST_REQUEST: handle_server_list_request(client, self, ctx.server_list, client_process); return;
        case ENTER_LOBBY_OR_WORLD:
            if (payload.empty()) info("Entered the lobby");
            else info("Entered the world: " + utf8_lossy(payload));
            send_response(client, self, ENTER_LOBBY_OR_WORLD_RESPONSE, payload);
            return;
        case GAME_STARTED_EVENT: info("Game started"); return;
        case GAME_ENDED_EVENT: info("Game ended"); return;
        case GAME_CRASH_EVENT: error("Game crash detected"); return;
        default:
            if (id >= GAME_EVENT_RANGE_FIRST && id <= GAME_EVENT_RANGE_LAST)
                info("Game event " + std::to_string(id) + " received");
            else info("Unhandled event ID: " + std::to_string(id));
    }
}

void clean_up(WindowHandle hwnd) {
    const std::string class_name(kLauncherClass);
    mw::destroy_window(hwnd);
    (void)mw::unregister_class(class_name);
    reset_global_state();
    for (const auto& w : mw::enum_windows()) destroy_leftover_windows(w, class_name);
    if (mw::class_registered(class_name)) {
        if (auto st = mw::unregister_class(class_name); !st)
            error("Failed to unregister class. Error code: " +
                  std::to_string(static_cast<std::uint32_t>(mw::last_error())));
        else info("Velmor ClassName Unregistered successfully");
    } else {
        info("Velmor ClassName does not exist or is already unregistered");
    }
}

}  // namespace

std::int64_t wnd_proc(const MessageWindowContext& ctx, const mw::Message& m) {
    try {
        info("Received message: " + std::to_string(m.msg));
        if (m.msg == WM_GAME_EXITED) {
            info("Received WM_GAME_EXITED in wnd_proc");
            mw::post_quit_message(0);
            return 0;
        }
        if (m.msg != mw::WM_COPYDATA || !m.copy) return mw::def_window_proc(m);
        handle_copy_data(ctx, m);
    } catch (const std::exception& e) {
        error(std::string("Window procedure failed: ") + e.what());
    } catch (...) {
        error("Window procedure failed");
    }
    return 1;
}

void send_response(WindowHandle recipient, WindowHandle sender, std::uint64_t event_id,
                   std::span<const std::uint8_t> payload, std::optional<pid_t> recipient_process) {
    info("Sending response message - Event: " + std::to_string(event_id) +
         ", Payload length: " + std::to_string(payload.size()));
    auto result = mw::send_copy_data(recipient, sender, event_id, payload, kReplyTimeout, recipient_process);
    if (!result && mw::last_error() == mw::ErrorCode::WrongProcess)
        error("Withheld reply " + std::to_string(event_id) + ": " + result.error());
    info("SendMessageW result: " + std::to_string(result ? *result : 0));
}

std::optional<std::size_t> request_payload_limit(std::uint64_t event_id) {
    // Only a world's name is read (and echoed back); what any other request
    // carries is logged and otherwise ignored.
    if (event_id == ENTER_LOBBY_OR_WORLD) return kWorldNameBytes;
    return std::nullopt;
}

bool destroy_leftover_windows(const mw::WindowInfo& window, const std::string& class_name) {
    std::string_view given(class_name);
    given = given.substr(0, std::min<std::size_t>(given.find('\0'), 256));
    std::string_view found(window.class_name);
    found = found.substr(0, std::min<std::size_t>(found.size(), 256));
    if (given.size() <= found.size() && found.compare(0, given.size(), given) == 0) mw::destroy_window(window.hwnd);
    return true;
}

void run_message_window(const MessageWindowContext& ctx) {
    const std::string class_name(kLauncherClass);
    auto signal_ready = [&](core::Result<WindowHandle> h) {
        if (ctx.window_ready) ctx.window_ready->signal(std::move(h));
    };
    if (auto st = mw::register_class(class_name, [ctx](const mw::Message& m) { return wnd_proc(ctx, m); }); !st) {
        error("Failed to register window class");
        signal_ready(core::err(st.error()));
        return;
    }
    // No request needs more room than a world's name.
    auto hwnd = mw::create_window(class_name, std::string(kLauncherWindow), {.max_copy_data_bytes = kWorldNameBytes});
    if (!hwnd) {
        error("Failed to create window");
        (void)mw::unregister_class(class_name);
        signal_ready(core::err(hwnd.error()));
        return;
    }
    info("Window created with HWND: " + pointer_form(*hwnd));
    {
        auto slot = WINDOW_HANDLE().lock();
        if (slot.poisoned()) error("Failed to acquire lock on WINDOW_HANDLE");
        else slot.value() = *hwnd;
    }
    signal_ready(*hwnd);

    info("Entering message loop");
    mw::QueuedMessage msg;
    while (mw::get_message(msg) > 0) {
        if (msg.msg == WM_GAME_EXITED) {
            info("Received WM_GAME_EXITED message");
            break;
        }
        mw::dispatch_message(msg);
    }
    info("Exiting message loop");
    clean_up(*hwnd);
}

void message_window_task(const MessageWindowContext& ctx) { run_message_window(ctx); }

void server_list_request_loop(core::Receiver<ServerListRequest> requests, const ServerListSource& source) {
    while (auto request = requests.recv())
        handle_server_list_request(request->client_window, request->launcher_window, source);
}

}  // namespace velmorlib::game

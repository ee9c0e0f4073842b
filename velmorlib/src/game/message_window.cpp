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

// Where a request's reply would go: to a window of the client process this
// launch started (both the sending process and the owner of the reply window
// are that process), to a window outside it, or to a window whose owner
// could not be asked (the check itself failed, out of descriptors say).
struct Sender {
    enum class Kind { Client, Outside, Unchecked };
    Kind kind = Kind::Outside;
    pid_t client = 0;  // for Client: what the reply's own connection is checked against
    std::string why;   // for Unchecked
};

// Waits up to `identity_wait` for the launch to name its client.
Sender check_sender(const MessageWindowContext& ctx, const mw::Message& m, std::chrono::milliseconds identity_wait) {
    if (!ctx.client) return {};
    auto pid = ctx.client->wait_for(identity_wait);
    if (!pid) return {Sender::Kind::Unchecked, 0, "the game client's process is not known yet"};
    if (!*pid || m.sender_pid != **pid) return {};
    auto owner = mw::window_process(m.wparam);
    if (!owner) {
        if (mw::last_error() == mw::ErrorCode::NoSuchWindow) return {};
        return {Sender::Kind::Unchecked, 0, owner.error()};
    }
    if (*owner != **pid) return {};
    return {Sender::Kind::Client, **pid, {}};
}

void refuse(std::uint64_t id, const std::string& why) { error("Refused event ID: " + std::to_string(id) + why); }

// The reply's place among those the window thread waits in, held while it is
// sent. Replies to windows outside the client's process take at most a few
// places and none while a reply to the client waits, so they can neither
// crowd out the client's replies nor hold one of them up.
class ReplySlot {
public:
    ReplySlot(WaitingReplies& waiting, bool to_client) : waiting_(waiting), to_client_(to_client) {
        ++(to_client_ ? waiting_.client : waiting_.outside);
    }
    ~ReplySlot() { --(to_client_ ? waiting_.client : waiting_.outside); }
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // Why a reply cannot be sent now, or nothing.
    static std::optional<std::string> refusal(const WaitingReplies& waiting, bool to_client) {
        if (!mw::may_send()) return ": " + std::to_string(mw::kMaxSendNesting) + " replies are already waiting";
        if (to_client) return std::nullopt;
        if (waiting.outside >= kOutsideReplies)
            return ": " + std::to_string(kOutsideReplies) + " replies are already waiting";
        if (waiting.client > 0) return std::string(": a reply to the game client is waiting");
        return std::nullopt;
    }

private:
    WaitingReplies& waiting_;
    bool to_client_;
};

void handle_copy_data(const MessageWindowContext& ctx, const mw::Message& m) {
    info("Received WM_COPYDATA message");
    std::uint64_t id = m.copy->id;
    std::span<const std::uint8_t> payload = m.copy->bytes;
    info("Event ID: " + std::to_string(id));
    // A payload larger than the window takes was never read; one that was
    // read may still be larger than its request may carry.
    const std::size_t size = m.copy->unread_bytes ? m.copy->unread_bytes : payload.size();
    const auto limit = m.copy->unread_bytes ? std::optional(kWindowPayloadBytes) : request_payload_limit(id);
    if (!m.copy->unread_bytes) info(payload_line(payload));
    if (limit && size > *limit) {
        refuse(id, ": its payload of " + std::to_string(size) + " bytes is larger than the " + std::to_string(*limit) +
                       " it may carry");
        return;
    }

    const bool account_data = id == ACCOUNT_NAME_REQUEST || id == SESSION_TICKET_REQUEST || id == SERVER_LIST_REQUEST;
    const bool replies = account_data || id == ENTER_LOBBY_OR_WORLD;
    Sender sender;
    if (account_data) {
        sender = check_sender(ctx, m, kClientIdentityWait);
        if (sender.kind == Sender::Kind::Outside) return refuse(id, " from a window outside the game client's process");
        if (sender.kind == Sender::Kind::Unchecked)
            return refuse(id, ": its sender could not be checked: " + sender.why);
    } else if (replies) {
        // Whoever asks gets the echo; only where it goes decides its slot.
        sender = check_sender(ctx, m, std::chrono::milliseconds(0));
    }
    const bool to_client = sender.kind == Sender::Kind::Client;
    std::optional<pid_t> client_process;
    if (to_client) client_process = sender.client;
    const WindowHandle client = m.wparam;
    const WindowHandle self = m.hwnd;
    std::optional<ReplySlot> slot;
    if (replies) {
        if (auto why = ReplySlot::refusal(*ctx.replies, to_client)) return refuse(id, *why);
        slot.emplace(*ctx.replies, to_client);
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
            send_response(client, self, ENTER_LOBBY_OR_WORLD_RESPONSE, payload, client_process);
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
    auto hwnd = mw::create_window(class_name, std::string(kLauncherWindow),
                                  {.max_copy_data_bytes = kWindowPayloadBytes});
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

#pragma once
// The launcher's hidden message window: the game client asks it for the
// account name, the session ticket and the server list, and reports lobby,
// world and game events. One window thread per launch.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/channel.h"
#include "core/result.h"
#include "platform/message_window.h"
#include "velmorlib/game/one_shot.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/state.h"

namespace velmorlib::game {

// Signalled once by the window thread: the window's handle, or why no window
// came up.
using WindowReady = OneShot<core::Result<WindowHandle>>;
// Signalled once by the launch: the client's process id, or nothing when the
// client could not be started.
using ClientProcess = OneShot<std::optional<pid_t>>;

// How long the window waits for the launch to name the client's process when
// a request arrives first (the client can ask as soon as it runs).
inline constexpr std::chrono::milliseconds kClientIdentityWait{5000};
// How long a reply waits for the client's window to handle it.
inline constexpr std::chrono::milliseconds kReplyTimeout{10000};

// The replies the window thread waits in (a reply waits until its recipient
// has handled it, and requests are served meanwhile), by where they go.
struct WaitingReplies {
    int client = 0;   // to the launched client's windows
    int outside = 0;  // to any other window
};
// How many replies to windows outside the client's process may wait at once;
// the layer's other nesting places stay the client's.
inline constexpr int kOutsideReplies = 4;
static_assert(kOutsideReplies < platform::msgwin::kMaxSendNesting);

struct MessageWindowContext {
    std::shared_ptr<WindowReady> window_ready;
    std::shared_ptr<ClientProcess> client;
    ServerListSource server_list;
    // Touched only by the window thread.
    std::shared_ptr<WaitingReplies> replies = std::make_shared<WaitingReplies>();
};

// The body of the window thread: registers the class, creates and publishes
// the window, signals readiness, runs the loop until WM_GAME_EXITED, cleans up.
void run_message_window(const MessageWindowContext& ctx);
void message_window_task(const MessageWindowContext& ctx);

// The window procedure.
std::int64_t wnd_proc(const MessageWindowContext& ctx, const platform::msgwin::Message& m);

// Sends one reply and logs its result; waits until the recipient handled it.
// A reply carrying the account's data names the client's process: it is
// written only over a connection whose listener is that process.
void send_response(WindowHandle recipient, WindowHandle sender, std::uint64_t event_id,
                   std::span<const std::uint8_t> payload, std::optional<pid_t> recipient_process = std::nullopt);

// The longest world name a request may carry; it is echoed back whole.
inline constexpr std::size_t kWorldNameBytes = 4096;
// What the window takes of any request's payload: no request needs more room
// than a world's name. A larger payload is refused unread.
inline constexpr std::size_t kWindowPayloadBytes = kWorldNameBytes;
// The most payload a request may carry where its payload is read; a larger
// one is refused unread. Nothing for the requests whose payload is ignored.
std::optional<std::size_t> request_payload_limit(std::uint64_t event_id);

// Destroys the window when its class name begins with `class_name`.
bool destroy_leftover_windows(const platform::msgwin::WindowInfo& window, const std::string& class_name);

// Serves queued server-list requests until the queue closes.
void server_list_request_loop(core::Receiver<ServerListRequest> requests, const ServerListSource& source);

}  // namespace velmorlib::game

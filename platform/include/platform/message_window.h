#pragma once
// Message windows between processes of one user, over Unix-domain sockets.
//
// A window is a socket listener in a private folder (0700, owner checked)
// under $XDG_RUNTIME_DIR, or under /tmp when that is unset, with its class,
// title and process recorded beside it. A handle is a unique 64-bit number.
// Sent messages are synchronous: the sender waits for the window procedure's
// result and meanwhile serves messages sent to its own thread's windows, so
// a reply can reach a sender whose own request is still pending. Posted
// messages and the quit message stay inside the process. The process behind
// a connection or a window is taken from SO_PEERCRED, which the kernel vouches
// for.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace platform::msgwin {

using Hwnd = std::uint64_t;

inline constexpr std::uint32_t WM_COPYDATA = 0x004A;
inline constexpr std::uint32_t WM_USER = 0x0400;

// Frames larger than this are refused by both ends.
inline constexpr std::size_t kMaxFrameBytes = 16u * 1024u * 1024u;
// The largest copy-data payload that fits in a frame.
inline constexpr std::size_t kMaxCopyDataBytes = kMaxFrameBytes - 29;
// How long a sender waits for a window that does not answer.
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{30000};

struct CopyData {
    std::uint64_t id = 0;                 // dwData
    std::span<const std::uint8_t> bytes;  // lpData / cbData
    // Set when the payload was larger than the window takes: its size as
    // announced. `bytes` is empty then; the payload was never read.
    std::size_t unread_bytes = 0;
};

// One message as a window procedure sees it.
struct Message {
    Hwnd hwnd = 0;
    std::uint32_t msg = 0;
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
    // Set for WM_COPYDATA only; valid during the call.
    const CopyData* copy = nullptr;
    // The sending process (kernel-vouched) for sent messages; our own pid for
    // posted ones.
    pid_t sender_pid = 0;
};

using WndProc = std::function<std::int64_t(const Message&)>;

// A message taken from the thread's queue by get_message.
struct QueuedMessage {
    Hwnd hwnd = 0;
    std::uint32_t msg = 0;
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
};

struct WindowInfo {
    Hwnd hwnd = 0;
    std::string class_name;
    std::string title;
    pid_t pid = 0;
};

// The private folder for this user's windows, created if needed. Fails when
// it exists but is not a 0700 folder owned by this user.
core::Result<std::string> window_folder();

// Class registration is per process; a second registration of a class fails
// while it exists.
core::Status register_class(const std::string& class_name, WndProc proc);
// Fails when the class is not registered or a window of it still exists;
// last_error() then tells which.
core::Status unregister_class(const std::string& class_name);
bool class_registered(const std::string& class_name);

// The calling thread's code of its last failed call of this layer.
enum class ErrorCode : std::uint32_t {
    None = 0,
    ClassExists = 1,
    ClassNotRegistered = 2,
    ClassHasWindows = 3,
    NoSuchWindow = 4,
    SystemFailure = 5,
    WrongProcess = 6,
    NestedTooDeep = 7,
};
ErrorCode last_error();

// What a window takes from its senders.
struct WindowLimits {
    // The largest copy-data payload a message to the window may carry. A
    // message announcing more reaches the procedure without its payload,
    // which is never read (CopyData::unread_bytes), and the procedure's
    // result answers it; any other frame announcing more is cut off.
    std::size_t max_copy_data_bytes = kMaxCopyDataBytes;
};

// Creates a hidden window owned by the calling thread: the thread's
// get_message and its waits in send_message deliver the window's messages.
core::Result<Hwnd> create_window(const std::string& class_name, const std::string& title,
                                 const WindowLimits& limits = {});
// Only windows of this process can be destroyed.
bool destroy_window(Hwnd hwnd);

// 1 with a message, 0 on the quit message, -1 on failure. Messages sent to
// the thread's windows are dispatched inside the wait and not returned.
int get_message(QueuedMessage& out);
std::int64_t dispatch_message(const QueuedMessage& m);
// Into the queue of the window's owner thread; only for windows of this
// process.
bool post_message(Hwnd hwnd, std::uint32_t msg, std::uint64_t wparam, std::uint64_t lparam);
void post_quit_message(int exit_code);
// Default handling: 0 for every message.
std::int64_t def_window_proc(const Message& m);

// How many sends may wait one inside the other on one thread: a send serves
// its thread's windows while it waits for the result, and what it serves may
// send again.
inline constexpr int kMaxSendNesting = 8;
// How many sends the calling thread waits in now.
int sends_waiting();
// Whether the calling thread may start a send now: not while it already
// waits in kMaxSendNesting of them (such a send fails with NestedTooDeep).
bool may_send();

// Synchronous send; the window procedure's result, or an error when the
// window is gone, refuses the frame, or does not answer within the limit.
// A window whose backlog of connections is full is tried again until the
// limit, and the thread's own windows are served between the tries.
// Each send keeps its own limit, also one made while the thread waits in
// another: a frame that has begun is written whole or not within that limit,
// and nothing is served while it is being written, so that no other
// message's procedure can hold it up half-sent.
core::Result<std::int64_t> send_message(Hwnd to, std::uint32_t msg, std::uint64_t wparam, std::uint64_t lparam,
                                        std::chrono::milliseconds timeout = kDefaultSendTimeout);
// With `recipient_process` set, nothing is written unless that process is
// the listener at the other end of the very connection that carries the
// message: a socket file swapped since the window was checked cannot divert
// it.
core::Result<std::int64_t> send_copy_data(Hwnd to, Hwnd from, std::uint64_t id, std::span<const std::uint8_t> bytes,
                                          std::chrono::milliseconds timeout = kDefaultSendTimeout,
                                          std::optional<pid_t> recipient_process = std::nullopt);

// Every live top-level window of this user; stale entries (their process or
// listener gone) are skipped and cleared away.
std::vector<WindowInfo> enum_windows();
std::optional<Hwnd> find_window(const std::string& class_name, const std::string& title);
// The process that owns a window, as the kernel reports it. On failure
// last_error() tells a window that is not there (NoSuchWindow) from one that
// could not be asked (SystemFailure: out of descriptors, say).
core::Result<pid_t> window_process(Hwnd hwnd);

}  // namespace platform::msgwin

#pragma once
// Socket plumbing of the message-window layer: the wire frames, reads and
// writes bounded by a deadline, the peer's process.
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"
#include "platform/message_window.h"

namespace platform::msgwin::detail {

using Clock = std::chrono::steady_clock;

using core::UniqueFd;

// Frame kinds on the wire. A connection carries one request and its reply; a
// connection closed before any frame is a probe and is ignored.
inline constexpr std::uint32_t kFrameSend = 0x53454e44;   // "SEND"
inline constexpr std::uint32_t kFrameReply = 0x52504c59;  // "RPLY"

struct FrameHeader {
    std::uint32_t kind = 0;
    std::uint32_t length = 0;  // bytes of the body that follows
};

// The body of a send frame: fixed fields, then the copy-data payload.
struct SendBody {
    std::uint32_t msg = 0;
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
    std::uint8_t has_copy = 0;
    std::uint64_t copy_id = 0;
    std::vector<std::uint8_t> payload;
};
inline constexpr std::size_t kSendFixedBytes = 4 + 8 + 8 + 1 + 8;
static_assert(kSendFixedBytes + kMaxCopyDataBytes == kMaxFrameBytes);

std::vector<std::uint8_t> encode_send(const SendBody& body);
// Takes the bytes over: the payload keeps their storage.
std::optional<SendBody> decode_send(std::vector<std::uint8_t>&& bytes);

enum class IoResult { Ok, Eof, Timeout, Error };

// Waits until `fd` is ready for `events` or the deadline passes.
IoResult wait_ready(int fd, short events, Clock::time_point deadline);
IoResult read_exact(int fd, void* buf, std::size_t n, Clock::time_point deadline);
IoResult write_all(int fd, const void* buf, std::size_t n, Clock::time_point deadline);

// Fills a socket address with `path`; fails when the path is too long.
core::Status make_address(const std::string& path, struct sockaddr_un& addr);

// A stream connection to the socket at `path` (close-on-exec, non-blocking).
// While the listener's backlog has no room, each try waits for room in the
// kernel (which wakes it as the window takes a connection) a little longer,
// from a millisecond up, until `deadline`; `between` runs between two tries
// (a sender serves its own windows there). On failure `error_number` gets
// the last connect's errno.
core::Result<UniqueFd> connect_to(const std::string& path, Clock::time_point deadline,
                                  const std::function<void()>& between = {}, int* error_number = nullptr);
// How long an enumeration or an owner check waits for room in a backlog.
inline constexpr std::chrono::milliseconds kProbeConnectLimit{500};
// The process at the other end of a connected socket, as the kernel says.
std::optional<pid_t> peer_pid(int fd);

// Sets what last_error() tells the calling thread.
void set_last_error(ErrorCode code);

}  // namespace platform::msgwin::detail

#pragma once
// Where windows live on disk: the private folder, one socket and one record
// file per window.
#include <sys/types.h>

#include <string>

#include "core/result.h"
#include "msgwin_io.h"
#include "platform/message_window.h"

namespace platform::msgwin::detail {

// The most a window's record (class, title, process) may take.
inline constexpr std::size_t kMaxRecordBytes = 4096;

std::string socket_path(const std::string& folder, Hwnd hwnd);
std::string record_path(const std::string& folder, Hwnd hwnd);

// The longest backlog a listener may have here: the kernel cuts any
// larger one down to it.
int listen_backlog();
// Binds and listens on the window's socket (non-blocking, close-on-exec).
core::Result<UniqueFd> listen_at(const std::string& path, int backlog);

// Writes the window's record (class, title, process) atomically.
core::Status write_record(const std::string& folder, const WindowInfo& info);
void remove_entry(const std::string& folder, Hwnd hwnd);

}  // namespace platform::msgwin::detail

#pragma once
// The user's key file of the data protection layer.
#include <array>
#include <filesystem>

#include "core/result.h"

namespace platform::detail {

using ProtectionKey = std::array<unsigned char, 32>;

// Reads the key in `dir`, which must be this process's own; when there is none and `create` is set, makes one
// so that racing first runs all end up with the same key. Without `create`
// a missing key is an error. A key that others could read or write (through
// its file or its folder), or of the wrong size, is no secret any more: it is
// replaced by a fresh one and the folder made 0700, so blobs sealed under it
// no longer open. A link or another user's file in the key file's place is
// refused; a link in the folder's place is followed, and the folder it leads
// to must be the user's own.
core::Result<ProtectionKey> load_key(const std::filesystem::path& dir, bool create);

}  // namespace platform::detail

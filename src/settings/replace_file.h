#pragma once
// Replaces a file's whole content so that readers see either the old file or
// the new one, never a part: the bytes go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace velmor::settings {

// Keeps the old file's permission bits; a symbolic link is followed, so the
// file it names is replaced and the link stays. Errors are the system's texts.
core::Status replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace velmor::settings

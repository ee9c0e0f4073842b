#pragma once
// Replaces a file's whole content so that readers see either the old file or
// the new one, never a part: the bytes go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.h"

namespace core {

// Hands the next bytes to the temporary file; false once a write failed.
using FileWriter = std::function<bool(std::string_view)>;
// Produces the content through the writer, piece by piece, so a large text
// need not be held whole; false stops the replace.
using FileContent = std::function<bool(const FileWriter&)>;

// Keeps the old file's permission bits; a symbolic link is followed, so the
// file it names is replaced and the link stays. Errors are the system's texts.
Status replace_file(const std::filesystem::path& target, const FileContent& content);
Status replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace core

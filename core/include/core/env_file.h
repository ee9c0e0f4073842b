#pragma once
// Loads a ".env" file from the current folder or the nearest folder above it
// into the environment, never replacing a variable that is already set.
#include <filesystem>

namespace core {

// Any failure (no file, unreadable, a bad line) ends loading silently; the
// lines before a bad one stay applied. A file not owned by the current user,
// or writable by group or others, is skipped like a missing one.
void load_env_file();
void load_env_file_from(const std::filesystem::path& start_folder);

}  // namespace core

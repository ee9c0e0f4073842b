/*
 * Finds the user's base folders. An absolute XDG variable wins; otherwise the home folder, from
 * HOME and then the password database, is joined with the usual subfolder.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {

std::optional<std::filesystem::path> absolute_from(const char* variable) {
    const char* value = std::getenv(variable);
    // An unset, empty or relative value counts as not set.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

core::Result<std::filesystem::path> home_folder() {
    if (auto home = absolute_from("HOME")) return *home;
    struct passwd pw {
    }, *found = nullptr;
    char buf[4096];
    // A 4096-byte buffer that is too small for the entry makes getpwuid_r fail, which is reported
    // like a missing entry.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !pw.pw_dir || pw.pw_dir[0] != '/')
        return core::err("Cannot find the home folder of the current user");
    return std::filesystem::path(pw.pw_dir);
}

// With XDG_DATA_HOME unset and HOME=/home/u, user_data_home gives /home/u/.local/share.
core::Result<std::filesystem::path> base_folder(const char* variable, const std::filesystem::path& below_home) {
    if (auto set = absolute_from(variable)) return *set;
    auto home = home_folder();
    if (!home) return core::err(home.error());
    return *home / below_home;
}

}  // namespace

core::Result<std::filesystem::path> user_data_home() {
    return base_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

core::Result<std::filesystem::path> user_cache_home() { return base_folder("XDG_CACHE_HOME", ".cache"); }

core::Result<std::filesystem::path> user_config_home() { return base_folder("XDG_CONFIG_HOME", ".config"); }

core::Result<std::filesystem::path> user_state_home() {
    return base_folder("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
}

// Has no fallback: nullopt when XDG_RUNTIME_DIR is unset or relative.
std::optional<std::filesystem::path> user_runtime_dir() { return absolute_from("XDG_RUNTIME_DIR"); }

}  // namespace platform

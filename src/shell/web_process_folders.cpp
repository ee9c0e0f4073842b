#include "shell/web_process_folders.h"

#include <cstdlib>
#include <filesystem>

#include "platform/user_folders.h"

namespace velmor::shell {

namespace {

using Resolve = core::Result<std::filesystem::path> (*)();

bool set_and_relative(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] != '/';
}

}  // namespace

void hand_user_folders_to_web_process() {
    const struct {
        const char* variable;
        Resolve resolve;
    } homes[] = {
        {"XDG_DATA_HOME", platform::user_data_home},
        {"XDG_CONFIG_HOME", platform::user_config_home},
        {"XDG_CACHE_HOME", platform::user_cache_home},
        {"XDG_STATE_HOME", platform::user_state_home},
    };
    for (const auto& home : homes) {
        if (!set_and_relative(home.variable)) continue;
        // Ignored, as the launcher itself ignores it, when there is no home
        // folder to put in its place.
        if (auto folder = home.resolve()) ::setenv(home.variable, folder->c_str(), 1);
        else ::unsetenv(home.variable);
    }
    if (set_and_relative("XDG_RUNTIME_DIR")) ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace velmor::shell

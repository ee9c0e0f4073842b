// The XDG folders the web process reads from the environment: a relative one
// becomes the absolute folder the launcher uses in its place; the others are
// left as they are.
#include "shell/web_process_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_support/scoped_env.h"

namespace {

// Tells an unset variable (nullopt) apart from one set to the empty string.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(WebProcessFolders, RelativeFoldersBecomeTheLaunchersOwn) {
    // An empty optional stands for an unset variable, both in the expectations and in what
    // variable() answers.
    const std::optional<std::string> unset;
    // Each case is a variable, its value before the call and the value expected after it; an empty
    // XDG_STATE_HOME is treated like a relative one and replaced, while a relative XDG_RUNTIME_DIR
    // is removed rather than replaced.
    const struct {
        const char* name;
        std::optional<std::string> before, after;
    } cases[] = {
        {"XDG_DATA_HOME", "rel/data", "/home/ragnhild/.local/share"},
        {"XDG_CONFIG_HOME", "./config", "/home/ragnhild/.config"},
        {"XDG_CACHE_HOME", "rel/cache", "/home/ragnhild/.cache"},
        {"XDG_STATE_HOME", "", "/home/ragnhild/.local/state"},
        {"XDG_RUNTIME_DIR", "rel/run", unset},
    };
    const char* kept[][2] = {{"XDG_DATA_HOME", "/srv/data"},
                             {"XDG_CONFIG_HOME", "/srv/config"},
                             {"XDG_CACHE_HOME", "/srv/cache"},
                             {"XDG_STATE_HOME", "/srv/state"},
                             {"XDG_RUNTIME_DIR", "/run/user/1000"}};

    // HOME is fixed so that the expected replacement folders, all below it, are known in advance.
    test_support::ScopedEnv env{{"HOME", "/home/ragnhild"}};
    for (const auto& c : cases) env.set(c.name, *c.before);
    velmor::shell::hand_user_folders_to_web_process();
    for (const auto& c : cases) EXPECT_EQ(variable(c.name), c.after) << c.name;

    // Second round: absolute values must come through the call exactly as set.
    for (const auto& [name, value] : kept) env.set(name, value);
    velmor::shell::hand_user_folders_to_web_process();
    for (const auto& [name, value] : kept) EXPECT_EQ(variable(name), value) << name;

    // Third round: variables left unset must still be unset after the call, not filled in from
    // HOME.
    for (const auto& c : cases) env.unset(c.name);
    velmor::shell::hand_user_folders_to_web_process();
    for (const auto& c : cases) EXPECT_EQ(variable(c.name), unset) << c.name << " stays unset";
}

}  // namespace

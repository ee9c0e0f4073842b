// The XDG base folders: a value that is not an absolute path is invalid and
// ignored, so data kept under them never depends on the folder the launcher
// was started from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/user_folders.h"

namespace {

// Sets (or with null unsets) one variable for the test's scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(UserFolders, OnlyAbsoluteValuesCount) {
    ScopedVariable home("HOME", "/home/ragnhild");
    const struct {
        const char* value;  // null: unset
        const char* data;
        const char* cache;
    } cases[] = {
        {"/srv/xdg", "/srv/xdg", "/srv/xdg"},
        {"relative/ignored", "/home/ragnhild/.local/share", "/home/ragnhild/.cache"},
        {"./here", "/home/ragnhild/.local/share", "/home/ragnhild/.cache"},
        {"", "/home/ragnhild/.local/share", "/home/ragnhild/.cache"},
        {nullptr, "/home/ragnhild/.local/share", "/home/ragnhild/.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedVariable data("XDG_DATA_HOME", c.value);
        ScopedVariable cache("XDG_CACHE_HOME", c.value);
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(platform::user_data_home().value(), c.data);
        EXPECT_EQ(platform::user_cache_home().value(), c.cache);
        const bool absolute = c.value && c.value[0] == '/';
        EXPECT_EQ(platform::user_runtime_dir(),
                  absolute ? std::optional<std::filesystem::path>(c.value) : std::nullopt);
    }
}

TEST(UserFolders, ARelativeHomeFallsBackToTheUsersEntry) {
    ScopedVariable home("HOME", "not/absolute");
    ScopedVariable data("XDG_DATA_HOME", nullptr);
    const auto folder = platform::user_data_home();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_TRUE(folder->is_absolute()) << *folder;
    EXPECT_EQ(folder->filename(), "share");
}

}  // namespace

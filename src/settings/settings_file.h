#pragma once
// The player's settings file "src/velmor_config.ini": where it is found, the
// game folder and language read from it, and saving one key of section game.
// Nothing is cached: every call reads the file afresh, so what the page saved
// counts from the next operation on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmor::settings {

struct GameSettings {
    std::filesystem::path game_folder;  // empty when not chosen yet
    std::string language;               // "GER", "EUR", "FRA", "RUS"
};

// The folders the settings file is looked for in (each as "src/velmor_config.ini"
// below it): the working folder, its parent, then the executable's folder.
// Either is absent when it cannot be determined.
struct SearchFolders {
    std::optional<std::filesystem::path> working;
    std::optional<std::filesystem::path> executable;
    std::string working_error;  // the system's text when `working` is absent

    // The process's working folder and the folder of /proc/self/exe.
    static SearchFolders current();
};

inline constexpr std::string_view kConfigRelativePath = "src/velmor_config.ini";

std::optional<std::filesystem::path> find_config_file(const SearchFolders& folders);
std::optional<std::filesystem::path> find_config_file();

// Errors: "Config file not found", "Failed to load config: <reader error>",
// "Game section not found in config", "Game path not found in config",
// "Game language not found in config".
core::Result<GameSettings> load_config(const SearchFolders& folders);
core::Result<GameSettings> load_config();

// Sets `key` of section game and writes the file back; never creates it.
// Errors: "Config file not found", "Failed to load config: ...",
// "Failed to write config: <system error>".
core::Status save_config_value(const SearchFolders& folders, std::string_view key, const std::string& value);

// The game folder as text; when no settings file exists, creates the default
// one under the working folder and answers the empty text.
core::Result<std::string> read_or_create_game_path(const SearchFolders& folders);

}  // namespace velmor::settings

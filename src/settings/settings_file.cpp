#include "settings/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/file_reader.h"
#include "core/replace_file.h"
#include "settings/ini_document.h"
#include "settings/ini_text.h"

namespace velmor::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultFile = "[game]\r\npath=\r\nlang=GER\r\n";

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A candidate counts when its attributes can be read, a folder included.
bool attributes_readable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Far above any settings file the launcher writes; the commands that read it
// run on the window's thread, which a file of hundreds of megabytes would hold
// for seconds and gigabytes of memory.
constexpr off_t kLargestFile = 1 << 20;

core::Result<std::string> read_whole_file(const fs::path& path) {
    // Not blocking on open, so that a FIFO at the path cannot hang the main
    // thread before it is refused.
    core::FileText file = core::read_regular_file(path.c_str(), {kLargestFile});
    if (file) return std::move(file.bytes);
    switch (file.failure.step) {
        // A folder answers as reading it would: "Is a directory".
        case core::ReadStep::NotRegular:
            if (file.failure.error == EISDIR) return core::err(system_text(EISDIR));
            return core::err("not a regular file");
        case core::ReadStep::TooLarge: return core::err("the file is too large");
        default: return core::err(system_text(file.failure.error));
    }
}

core::Result<IniDocument> read_document(const fs::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return core::err("Failed to load config: " + bytes.error());
    auto doc = parse_ini(*bytes);
    if (!doc) return core::err("Failed to load config: " + doc.error());
    return doc;
}

}  // namespace

SearchFolders SearchFolders::current() {
    SearchFolders folders;
    std::error_code ec;
    fs::path working = fs::current_path(ec);
    if (ec) folders.working_error = ec.message();
    else folders.working = std::move(working);
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) folders.executable = exe.parent_path();
    return folders;
}

std::optional<fs::path> find_config_file(const SearchFolders& folders) {
    if (!folders.working) return std::nullopt;
    const fs::path& working = *folders.working;
    if (auto p = working / kConfigRelativePath; attributes_readable(p)) return p;
    // At the root there is no parent, and the search ends there.
    if (!working.has_relative_path()) return std::nullopt;
    if (auto p = working.parent_path() / kConfigRelativePath; attributes_readable(p)) return p;
    if (!folders.executable) return std::nullopt;
    if (auto p = *folders.executable / kConfigRelativePath; attributes_readable(p)) return p;
    return std::nullopt;
}

std::optional<fs::path> find_config_file() { return find_config_file(SearchFolders::current()); }

core::Result<GameSettings> load_config(const SearchFolders& folders) {
    auto path = find_config_file(folders);
    if (!path) return core::err("Config file not found");
    auto doc = read_document(*path);
    if (!doc) return core::err(doc.error());
    const IniSection* game = doc->section("game");
    if (!game) return core::err("Game section not found in config");
    const std::string* game_path = game->get("path");
    if (!game_path) return core::err("Game path not found in config");
    const std::string* lang = game->get("lang");
    if (!lang) return core::err("Game language not found in config");
    return GameSettings{fs::path(*game_path), *lang};
}

core::Result<GameSettings> load_config() { return load_config(SearchFolders::current()); }

core::Status save_config_value(const SearchFolders& folders, std::string_view key, const std::string& value) {
    auto path = find_config_file(folders);
    if (!path) return core::err("Config file not found");
    auto doc = read_document(*path);
    if (!doc) return core::err(doc.error());
    // The file is UTF-8 text; bytes that are not would make it unreadable.
    if (!decode_utf8(value)) return core::err("Failed to write config: the value is not valid UTF-8");
    doc->set("game", key, value);
    if (auto st = core::replace_file(*path, write_ini(*doc)); !st)
        return core::err("Failed to write config: " + st.error());
    return {};
}

core::Result<std::string> read_or_create_game_path(const SearchFolders& folders) {
    auto settings = load_config(folders);
    if (settings) return settings->game_folder.string();
    if (settings.error().find("Config file not found") == std::string::npos) return core::err(settings.error());

    if (!folders.working)
        return core::err(folders.working_error.empty() ? "the working folder cannot be determined"
                                                       : folders.working_error);
    const fs::path folder = *folders.working / "src";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return core::err(ec.message());
    if (auto st = core::replace_file(folder / "velmor_config.ini", kDefaultFile); !st) return core::err(st.error());
    return std::string();
}

}  // namespace velmor::settings

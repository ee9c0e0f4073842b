/*
 * Searches for a .env file from a start folder up toward the root, and applies the first one found
 * to the environment through setenv without overwriting. read_env_file sorts each candidate as
 * Missing, Skipped, Unreadable or Read. load_env_file_from goes on climbing only past Missing and
 * Skipped. apply walks the text line by line, passes over blank and # lines, and stops at the
 * first line parse_line rejects.
 */
#include "core/env_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_reader.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// Skipped covers an entry that is not a regular file as well as a file that fails the owner or
// mode test.
enum class Found { Missing, Skipped, Unreadable, Read };

struct EnvFile {
    Found found;
    std::string text;
};

// Far above any .env file a player writes by hand.
constexpr off_t kLargestEnvFile = 1 << 20;

// Only a regular file of the current user that nobody else may change is
// trusted: what it sets reaches the game client and the HTTP proxies.
EnvFile read_env_file(const fs::path& path) {
    // The file is opened without blocking and refused by its stat size above 1 MiB before any byte
    // is read. read_rest keeps the same limit again while it reads, since the stat size may lie.
    OpenedFile opened = open_regular(AT_FDCWD, path.c_str(), 0, {kLargestEnvFile});
    if (!opened) {
        switch (opened.failure.step) {
            case ReadStep::Open:
                // ENOENT, or ENOTDIR when some part of the path is a file, means there is nothing
                // here, so the search goes on upward. Any other open error, such as EACCES, ends
                // the search.
                return {opened.failure.error == ENOENT || opened.failure.error == ENOTDIR ? Found::Missing
                                                                                          : Found::Unreadable,
                        {}};
            case ReadStep::NotRegular: return {Found::Skipped, {}};
            default: return {Found::Unreadable, {}};
        }
    }
    const struct stat& st = opened.st;
    // Owner and mode come from fstat on the opened descriptor, so they describe the very file that
    // is read next. For example, mode 0664 has S_IWGRP and is skipped, while 0644 passes.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {Found::Skipped, {}};
    EnvFile file{Found::Read, {}};
    if (read_rest(opened.fd.get(), file.text, {kLargestEnvFile}) != 0) file.found = Found::Unreadable;
    return file;
}

// Only spaces and tabs are stripped; apply removes a trailing carriage return separately, before
// this runs.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Letters, digits, underscore and dot are allowed, and the first character is not a digit. For
// example, "APP.MODE" passes, while "2X" and "MY-VAR" fail.
bool valid_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.';
        if (!ok) return false;
    }
    return true;
}

struct Assignment {
    std::string name;
    std::string value;
};

// NAME=value, NAME="value" or NAME='value'; nothing for a line that is none
// of these.
std::optional<Assignment> parse_line(std::string_view line) {
    // setenv would cut a name or value short at a NUL, so such a line is refused outright.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(line.substr(0, eq));
    if (!valid_name(name)) return std::nullopt;
    std::string_view value = trim(line.substr(eq + 1));
    // Quotes are only stripped and escapes are not processed. KEY="a b" gives a b, KEY=" (size 1)
    // is refused, and KEY="a"b" is refused by the inner-quote check. An unquoted value keeps its
    // inner text, so KEY=a # c sets "a # c".
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        if (value.size() < 2 || value.back() != quote) return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value.find(quote) != std::string_view::npos) return std::nullopt;
    }
    return Assignment{std::string(name), std::string(value)};
}

void apply(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole. A text that ends in a newline yields no
        // extra empty line, because the loop stops once the text is empty.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        auto assignment = parse_line(content);
        if (!assignment) return;  // the lines before stay applied
        ::setenv(assignment->name.c_str(), assignment->value.c_str(), 0);
    }
}

}  // namespace

void load_env_file() {
    std::error_code ec;
    // If the current folder cannot be determined, for example because it was removed, nothing is
    // loaded.
    const fs::path working = fs::current_path(ec);
    if (!ec) load_env_file_from(working);
}

void load_env_file_from(const fs::path& start_folder) {
    for (fs::path folder = start_folder;; folder = folder.parent_path()) {
        EnvFile file = read_env_file(folder / ".env");
        if (file.found == Found::Read) apply(file.text);
        if (file.found == Found::Read || file.found == Found::Unreadable) return;
        if (!folder.has_relative_path()) return;
    }
}

}  // namespace core

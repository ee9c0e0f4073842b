/*
 * Test helpers for hash-list generation: a temporary game folder created through mkdtemp, with
 * calls to write and read files by relative path, and an event target that keeps every event under
 * a mutex. The folder is removed when the object goes out of scope.
 */
#pragma once
// A temporary game folder and an event target that keeps what it is sent.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/invocation.h"

namespace hashlist_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "velmor-hashlist-XXXXXX").string();
        // mkdtemp replaces the X's in tmpl with a unique suffix and creates the folder, so
        // tmpl.data() must be writable.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    fs::path write(const std::string& relative, const std::string& content) const {
        const fs::path p = path_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // A file that cannot be opened reads as an empty string rather than an error.
    std::string read(const std::string& relative) const {
        std::ifstream in(path_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    fs::path path_;
};

// Locked on every access, because generation may emit from worker threads.
class RecordingTarget : public velmor::commands::EventTarget {
public:
    void emit(const std::string& event, const velmor::commands::json& payload) override {
        std::lock_guard lk(mu_);
        events_.emplace_back(event, payload);
    }
    std::vector<std::pair<std::string, velmor::commands::json>> events() const {
        std::lock_guard lk(mu_);
        return events_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::pair<std::string, velmor::commands::json>> events_;
};

}  // namespace hashlist_test

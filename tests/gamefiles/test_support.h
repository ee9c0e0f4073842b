/*
 * Shared test helpers: a throwaway temporary folder, a listing of a download's temporary files, an
 * event target that stores every event under a mutex, and a wrapper that starts the test service
 * and builds its hash-list and file-server addresses. Tests first write files into the folder,
 * then point the service at it or change its hash-list knob, and read the recorded events
 * afterwards.
 */
#pragma once
// Shared pieces of the game-file tests: a temporary folder, an event target
// that records what it is sent, and the test service with a hash list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/invocation.h"
#include "core/json.h"
#include "gamefiles/download_target.h"
#include "service.h"

namespace velmor::gamefiles::testing {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random_device draws make the folder name, so parallel tests are unlikely to collide.
        path_ = std::filesystem::temp_directory_path() / ("velmor-gf-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& rel, const std::string& content) const {
        auto p = path_ / rel;
        // Parent folders are created first, so a nested relative path can be written in one call.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::filesystem::path path_;
};

// The download's temporary files anywhere below `folder`.
inline std::vector<std::filesystem::path> temporary_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // An error at any entry ends the walk silently and returns what was found so far, which is
    // empty for a missing folder.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec))
        if (is_temporary_name(it->path().filename().string())) out.push_back(it->path());
    return out;
}

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Emits can come from several threads, so every access to the list goes through mu_.
class RecordingTarget : public commands::EventTarget {
public:
    void emit(const std::string& event, const core::json& payload) override {
        std::lock_guard lk(mu_);
        events_.emplace_back(event, payload);
    }
    // Returns a copy taken under the lock, so callers can go through it while emits continue.
    std::vector<std::pair<std::string, core::json>> events() const {
        std::lock_guard lk(mu_);
        return events_;
    }
    // Filters a snapshot from events(), so the lock is not held while filtering.
    std::vector<core::json> named(const std::string& name) const {
        std::vector<core::json> out;
        for (auto& [n, p] : events())
            if (n == name) out.push_back(p);
        return out;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::pair<std::string, core::json>> events_;
};

// The test service on free ports, serving `files` from a folder.
class Service {
public:
    // A failed start is recorded as a test failure, but the object is still built, so the test
    // goes on and fails later.
    explicit Service(const std::filesystem::path& files = {}) {
        testservice::ServiceOptions o;
        o.game_files = files;
        service_ = std::make_unique<testservice::TestService>(o);
        auto st = service_->start();
        if (!st) ADD_FAILURE() << st.error();
    }
    testservice::TestService& operator*() { return *service_; }
    testservice::TestService* operator->() { return service_.get(); }
    std::string hash_list_url() const { return service_->web_url() + "/gameserver/hash-file.json"; }
    std::string file_server_url() const { return service_->file_url() + "/VELMOR"; }
    // Replaces the text served as the hash list through the service's web.hash_list knob.
    void set_hash_list(const std::string& doc) { service_->knobs().set("web.hash_list", doc); }

private:
    std::unique_ptr<testservice::TestService> service_;
};

inline const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline const char* kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

}  // namespace velmor::gamefiles::testing

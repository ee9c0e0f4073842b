#pragma once
// What the tests of the game files, the downloads and their faults share: the
// temporary folder and recording target, the download's temporary files, the
// hashes of contents, and the test service with a hash list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/invocation.h"
#include "core/json.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/temporary_name.h"
#include "service.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"

namespace velmor::gamefiles::testing {

using ::test_support::RecordingTarget;
using ::test_support::TempDir;

// The download's temporary files anywhere below `folder`.
inline std::vector<std::filesystem::path> temporary_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)();
         it.increment(ec))
        if (gamefiles::is_temporary_name(it->path().filename().string())) out.push_back(it->path());
    return out;
}

inline std::string read_all(const std::filesystem::path& p) { return ::test_support::read_file(p); }

// The SHA-256 a hash list gives for `content`.
inline std::string sha_of(const std::string& content) {
    Sha256 h;
    h.update(content.data(), content.size());
    return h.hex_digest();
}

// The test service on free ports, serving `files` from a folder.
class Service {
public:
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
    void set_hash_list(const std::string& doc) { service_->knobs().set("web.hash_list", doc); }

private:
    std::unique_ptr<testservice::TestService> service_;
};

inline const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline const char* kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

}  // namespace velmor::gamefiles::testing

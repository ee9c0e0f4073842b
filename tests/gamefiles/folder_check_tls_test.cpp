// The folder check with its hash list fetched over TLS.
#include <gtest/gtest.h>

#include "gamefiles/folder_check.h"
#include "gamefiles/server_hash_file.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/tls_refusals.h"
#include "test_support/trusted_ca.h"

namespace velmor::gamefiles {
namespace {

using test_support::Nginx;
using test_support::NginxSite;
using testing::kAbcSha;
using testing::RecordingTarget;
using testing::Service;
using testing::TempDir;

// The request path used on every front; the downgrading front redirects exactly this path.
constexpr const char* kHashListPath = "/gameserver/hash-file.json";

class FolderCheckOverTls : public ::testing::Test {
protected:
    // The test stops at once if the authority could not be made. same.txt exists and matches while
    // new.txt is missing, so a successful check returns only new.txt.
    void SetUp() override {
        ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
        std::filesystem::create_directories(game);
        dir.write("game/same.txt", "abc");
        service.set_hash_list(core::json{{"files",
                                          {to_json(FileInfo{"same.txt", kAbcSha, 3, "http://files/same.txt"}),
                                           to_json(FileInfo{"new.txt", kAbcSha, 3, "http://files/new.txt"})}}}
                                  .dump());
    }
    // Runs one check with fresh events and no hashing counter, keeping the cache in the temp dir.
    core::Result<std::vector<FileInfo>> check(const std::string& hash_file_url) {
        CheckOptions o;
        o.hash_file_url = hash_file_url;
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return game; };
        o.cache_file = dir.path() / "file_cache.json";
        RecordingTarget events;
        return get_files_to_update(o, events);
    }
    // The number of requests that reached the service.
    std::size_t web_requests() { return service->log().all().size(); }

    TempDir dir;
    std::filesystem::path game = dir.path() / "game";
    Service service;
    test_support::TrustedCa trusted;
};

// The same check goes through a TLS front over HTTP/1.1 and then HTTP/2; the front's log must show
// exactly one request with the expected protocol, status and path.
TEST_F(FolderCheckOverTls, ChecksOverBothVersions) {
    for (bool http2 : {false, true}) {
        Nginx nginx(NginxSite::tls_front(service->web_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        auto r = check(nginx.url() + kHashListPath);
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ((*r)[0].path, "new.txt");
        const auto lines = nginx.requests(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string(http2 ? "HTTP/2.0" : "HTTP/1.1") + " 200 GET " + kHashListPath);
    }
}

// The shared helper supplies each bad certificate. The closure returns nullopt on success or the
// error text otherwise, and web_requests lets the helper confirm that nothing reached the service.
TEST_F(FolderCheckOverTls, RefusesBadCertificatesBeforeAnyRequest) {
    test_support::expect_bad_certificates_refused(
        trusted.ca, service->web_url(),
        [this](const std::string& base) -> std::optional<std::string> {
            auto r = check(base + kHashListPath);
            if (r) return std::nullopt;
            return r.error();
        },
        [this] { return web_requests(); });
}

// The hash list decides the bytes of every file installed: it never comes
// over a plain path once asked for over https, neither for the check nor for
// the download's reading of it.
TEST_F(FolderCheckOverTls, RefusesAHashListRedirectedDownToHttp) {
    // The plain http address the downgrading front redirects to.
    const std::string plain = service.hash_list_url();
    for (bool http2 : {false, true}) {
        Nginx nginx(
            test_support::downgrading_front(service->web_url(), trusted.ca.server(), kHashListPath, plain, http2));
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        // The check fails with the refusal message naming the plain address, and
        // fetch_hash_list_document fails the same way.
        auto r = check(nginx.url() + kHashListPath);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), test_support::kDowngradeRefused + plain);
        auto doc = fetch_hash_list_document(nginx.url() + kHashListPath);
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.error(), test_support::kDowngradeRefused + plain);
        // The redirect is refused before it is followed, so the service receives no request.
        EXPECT_EQ(web_requests(), 0u);
    }
    // The list's own http address stays usable.
    auto r = check(plain);
    // Asked for directly over http, the same list is read and the check succeeds.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->size(), 1u);
}

}  // namespace
}  // namespace velmor::gamefiles

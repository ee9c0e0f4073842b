// Downloads over TLS: the files and the hash list each run reads.
#include <gtest/gtest.h>

#include <chrono>

#include "downloads/file_download.h"
#include "gamefiles/file_hash.h"
#include "test_support/file_size_bound.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/tls_refusals.h"
#include "test_support/trusted_ca.h"

namespace velmor::downloads {
namespace {

namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using test_support::Nginx;
using test_support::NginxSite;
using testing::RecordingTarget;
using testing::Service;
using testing::TempDir;
using namespace std::chrono_literals;

// The served bytes; their length and SHA-256 also go into every listing built by listed(), so the
// listing always matches what the server holds.
constexpr const char* kContent = "the bytes of a game file";

class DownloadOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test needs the test CA, so a failed CA stops the test before any front is started.
        ASSERT_TRUE(trusted.ca.ok()) << trusted.ca.error();
        server_files.write("Data/a.dat", kContent);
    }
    DownloadOptions options() {
        DownloadOptions o;
        // The lambda captures this, so the options must not outlive the fixture.
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return game; };
        o.file_limits.stall_limit = 10s;
        return o;
    }
    // Listed under the file server at `base` (the test service's, or a front's).
    FileInfo listed(const std::string& base) {
        gamefiles::Sha256 h;
        h.update(kContent, std::char_traits<char>::length(kContent));
        return {"Data/a.dat", h.hex_digest(), std::char_traits<char>::length(kContent),
                base + "/VELMOR/files/Data/a.dat"};
    }
    // Runs update_file for one entry, with every other input left at its default; the recorded
    // events are dropped.
    core::Result<std::uint64_t> fetch_one(const FileInfo& file) {
        RecordingTarget events;
        DownloadInputs in;
        in.file_info = file;
        return update_file(events, in, options());
    }
    // Counts the log entries whose side is "files", the requests that reached the plain file
    // server; each match adds the bool as 1.
    std::size_t file_requests() {
        std::size_t n = 0;
        for (const auto& r : service->log().all()) n += r.side == "files";
        return n;
    }

    // Members are built in declaration order, so dir and server_files must stay above game and
    // service, which read their paths.
    TempDir dir, server_files;
    std::filesystem::path game = dir.path() / "game";
    Service service{server_files.path()};
    test_support::TrustedCa trusted;
};

// A whole run, the hash list and the file both over TLS.
TEST_F(DownloadOverTls, DownloadsOverBothVersions) {
    // Each pass starts fresh TLS fronts for the file and web servers, first HTTP/1.1 and then
    // HTTP/2.
    for (bool http2 : {false, true}) {
        Nginx files(NginxSite::tls_front(service->file_url(), trusted.ca.server(), http2));
        Nginx web(NginxSite::tls_front(service->web_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(files.ok()) << files.error();
        ASSERT_TRUE(web.ok()) << web.error();
        // Removing the game folder makes the second pass start with no file on disk.
        std::filesystem::remove_all(game);
        const FileInfo file = listed(files.url());
        // The hash list served holds just this entry, listed under the files front.
        service.set_hash_list(core::json{{"files", {to_json(file)}}}.dump());
        RecordingTarget events;
        std::atomic<bool> running{false};
        auto r = download_all_files(events, {file}, web.url() + "/gameserver/hash-file.json", options(), running);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(testing::read_all(game / "Data/a.dat"), kContent);
        const auto lines = files.requests(1);
        ASSERT_EQ(lines.size(), 1u);
        // Exactly one request reached the files front, the file itself, in this pass's protocol
        // version.
        EXPECT_EQ(lines[0], std::string(http2 ? "HTTP/2.0" : "HTTP/1.1") + " 200 GET /VELMOR/Data/a.dat");
        EXPECT_TRUE(web.requests(1).at(0).starts_with(http2 ? "HTTP/2.0 200 GET" : "HTTP/1.1 200 GET"));
    }
}

TEST_F(DownloadOverTls, RefusesBadCertificatesBeforeAnyRequest) {
    // The helper receives the CA, the upstream it fronts, a fetch returning the error text or
    // nullopt on success, and the count of file requests.
    test_support::expect_bad_certificates_refused(
        trusted.ca, service->file_url(),
        [this](const std::string& base) -> std::optional<std::string> {
            auto r = fetch_one(listed(base));
            if (r) return std::nullopt;
            return r.error();
        },
        [this] { return file_requests(); });
    // After all the refusals, no file and no temporary file are left in the game folder.
    EXPECT_FALSE(std::filesystem::exists(game / "Data/a.dat"));
    EXPECT_TRUE(testing::temporary_files(game).empty());
}

TEST_F(DownloadOverTls, RefusesAFileRedirectedDownToHttp) {
    // The plain http address the front redirects the file to.
    const std::string plain = service.file_server_url() + "/Data/a.dat";
    for (bool http2 : {false, true}) {
        Nginx files(test_support::downgrading_front(service->file_url(), trusted.ca.server(), "/VELMOR/Data/a.dat",
                                                    plain, http2));
        ASSERT_TRUE(files.ok()) << files.error();
        auto r = fetch_one(listed(files.url()));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), test_support::kDowngradeRefused + plain);
        // No request reached the file server, so the plain address was never fetched.
        EXPECT_EQ(file_requests(), 0u);
        EXPECT_FALSE(std::filesystem::exists(game / "Data/a.dat"));
    }
    // A file listed under http itself still comes.
    auto r = fetch_one(listed(service->file_url()));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(testing::read_all(game / "Data/a.dat"), kContent);
}

// A body past the file's listed size ends at it over TLS too, announced or
// not, with no byte written beyond it.
TEST_F(DownloadOverTls, EndsABodyPastItsListedSize) {
    for (bool http2 : {false, true}) {
        Nginx files(NginxSite::tls_front(service->file_url(), trusted.ca.server(), http2));
        ASSERT_TRUE(files.ok()) << files.error();
        const FileInfo file = listed(files.url());
        // "endless" and "endless_length" are the two fault modes, without and with an announced
        // length; both must end with the same text.
        for (const char* fault : {"endless", "endless_length"}) {
            SCOPED_TRACE(std::string(fault) + (http2 ? " over HTTP/2" : " over HTTP/1.1"));
            service->knobs().set("files.fault.Data/a.dat", fault);
            // The listed size is also passed as the bound for the download.
            const std::string outcome = test_support::download_with_file_size_bound(DOWNLOAD_CHILD, game,
                                                                                    service.hash_list_url(), file,
                                                                                    file.size);
            EXPECT_EQ(outcome,
                      "File is larger than its listed size of " + std::to_string(file.size) + " bytes: Data/a.dat");
            EXPECT_FALSE(std::filesystem::exists(game / "Data/a.dat"));
            EXPECT_TRUE(testing::temporary_files(game).empty());
        }
    }
}

}  // namespace
}  // namespace velmor::downloads

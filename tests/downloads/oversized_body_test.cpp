// A file server whose answer runs past the file's listed size, a little or
// without end: the download ends there, having written no byte beyond the
// listed size, and the old file stays. An announced length above the listed
// size is refused before any file is made.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <climits>
#include <string>
#include <vector>

#include "core/unique_fd.h"
#include "downloads/file_download.h"
#include "test_support/file_size_bound.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::downloads {
namespace {

namespace fs = std::filesystem;
namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using testing::sha_of;

// The names made in a folder from now on, as the kernel reports them, made
// by this process or any other.
class Creations {
public:
    explicit Creations(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd_ || ::inotify_add_watch(fd_.get(), folder.c_str(), IN_CREATE) < 0) ADD_FAILURE() << "no watch";
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t n;
        while ((n = ::read(fd_.get(), buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len) out.emplace_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return out;
    }

private:
    core::UniqueFd fd_;
};

TEST(OversizedBody, EndsAtTheListedSizeAndKeepsTheOldFile) {
    constexpr std::uint64_t kListed = 4096;
    const std::string listed_content(kListed, 'l');
    struct Case {
        const char* file;
        const char* fault;
        bool one_byte_over;  // the served file, for the faults that serve it
        bool temporary_made;
        bool written;
    } cases[] = {
        {"endless.dat", "endless", false, true, false},
        {"endless-tib-announced.dat", "endless_length", false, false, false},
        {"byte-over-announced.dat", "", true, false, false},
        {"byte-over-chunked.dat", "chunked", true, true, false},
        {"listed-size-chunked.dat", "chunked", false, true, true},
    };
    testing::TempDir dir, served;
    testing::Service service(served.path());
    const fs::path game = dir.path() / "game";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string("Data/") + c.file;
        served.write(path, listed_content + (c.one_byte_over ? "x" : ""));
        service->knobs().set("files.fault." + path, c.fault);
        const FileInfo file{path, sha_of(listed_content), kListed, service.file_server_url() + "/files/" + path};
        service.set_hash_list(core::json{{"files", {gamefiles::to_json(file)}}}.dump());
        dir.write("game/" + path, "old");
        const Creations made(game / "Data");

        const std::string outcome = ::test_support::download_with_file_size_bound(DOWNLOAD_CHILD, game,
                                                                                  service.hash_list_url(), file,
                                                                                  kListed);

        if (c.written) {
            EXPECT_EQ(outcome, "written");
            EXPECT_EQ(testing::read_all(game / path), listed_content);
        } else {
            EXPECT_EQ(outcome, "File is larger than its listed size of 4096 bytes: " + path);
            EXPECT_EQ(testing::read_all(game / path), "old");
        }
        EXPECT_EQ(!made.names().empty(), c.temporary_made);
        EXPECT_TRUE(testing::temporary_files(game).empty());
    }
}

}  // namespace
}  // namespace velmor::downloads

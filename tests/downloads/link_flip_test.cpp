// A link in the game folder that another process keeps turning between a
// place inside the folder and a magic link of /proc while downloads run:
// whatever each download judged, it writes only where it judged, so the
// file the launcher holds open is never reached.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <map>

#include "core/unique_fd.h"
#include "downloads/file_download.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::downloads {
namespace {

namespace fs = std::filesystem;
namespace testing = gamefiles::testing;
using gamefiles::FileInfo;
using testing::sha_of;
using namespace std::chrono_literals;

// A forked child that turns the link `name` in `folder` between two texts by
// renaming a fresh link over it, until it is killed (or the test program
// ends). Only system calls after the fork: the test program runs threads.
class LinkFlipper {
public:
    LinkFlipper(int folder, const std::string& name, const std::string& a, const std::string& b) {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        const char* texts[] = {a.c_str(), b.c_str()};
        for (unsigned long i = 0;; ++i) {
            ::unlinkat(folder, ".flip", 0);
            if (::symlinkat(texts[i & 1], folder, ".flip") == 0) ::renameat(folder, ".flip", folder, name.c_str());
        }
        ::_exit(0);
    }
    ~LinkFlipper() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string content;
    bool operator==(const Identity&) const = default;
};

Identity identity(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return {st.st_dev, st.st_ino, testing::read_all(p)};
}

TEST(LinkFlip, ADownloadNeverWritesThroughALinkTurnedIntoProc) {
    testing::TempDir dir, served;
    testing::Service service(served.path());
    const fs::path game = dir.path() / "game";
    const auto victim = dir.write("victim.dat", "the launcher's own file");
    fs::create_directories(dir.path() / "victims");
    core::UniqueFd held_file{::open(victim.c_str(), O_RDWR | O_CLOEXEC)};
    core::UniqueFd held_folder{::open((dir.path() / "victims").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_TRUE(held_file && held_folder);
    const std::string magic_file = "/proc/self/fd/" + std::to_string(held_file.get());
    const std::string magic_folder = "/proc/self/fd/" + std::to_string(held_folder.get());

    struct Case {
        const char* path;     // the hash-list path downloaded
        const char* link;     // the link flipped, below the game folder
        const char* inside;   // its text while it points inside the folder
        std::string to_proc;  // its text while it points into /proc
        const char* lands;    // where a download through `inside` lands
    } cases[] = {
        {"Data/flip.dat", "Data/flip.dat", "inside.dat", magic_file, "Data/inside.dat"},
        {"Maps/town.upk", "Maps", "RealMaps", magic_folder, "RealMaps/town.upk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path link = game / c.link;
        fs::create_directories(link.parent_path());
        fs::create_directories(game / "RealMaps");
        const std::string content = std::string("new content of ") + c.path;
        served.write(c.path, content);
        const FileInfo file{c.path, sha_of(content), content.size(), service.file_server_url() + "/files/" + c.path};
        DownloadOptions options;
        options.game_folder = [&]() -> core::Result<fs::path> { return game; };

        fs::create_symlink(c.inside, link);
        core::UniqueFd folder{::open(link.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        ASSERT_TRUE(folder);
        const Identity before = identity(victim);
        const std::string refused = std::string("Cannot write ") + c.path + ": the link " + c.link +
                                    " leads into /proc";
        std::map<std::string, int> outcomes;
        {
            LinkFlipper flipper(folder.get(), link.filename().string(), c.inside, c.to_proc);
            ASSERT_TRUE(flipper.started());
            test_support::NullTarget window;
            // Four hundred downloads give the race its chances at the victim,
            // and it goes on until it has gone both ways; how long that takes
            // is the scheduler's to say, so only a generous deadline bounds it.
            const auto deadline = std::chrono::steady_clock::now() + 120s;
            for (int run = 0;
                 (run < 400 || !(outcomes.count("written") && outcomes.count(refused))) && identity(victim) == before &&
                 fs::is_empty(dir.path() / "victims") && std::chrono::steady_clock::now() < deadline;
                 ++run) {
                auto r = update_file(window, DownloadInputs{file, 1, 1, file.size, 0, 1, 1}, options);
                ++outcomes[r.ok() ? "written" : r.error()];
            }
        }
        int runs = 0;
        for (const auto& [outcome, count] : outcomes) runs += count;
        EXPECT_TRUE(identity(victim) == before) << "the victim was replaced after " << runs << " downloads";
        EXPECT_TRUE(fs::is_empty(dir.path() / "victims"));
        // Each download either wrote inside the folder or named the link,
        // and the link was seen both ways.
        for (const auto& [outcome, count] : outcomes)
            EXPECT_TRUE(outcome == "written" || outcome == refused) << outcome << " (" << count << " times)";
        EXPECT_TRUE(outcomes.count("written")) << "never written in " << runs << " downloads";
        EXPECT_TRUE(outcomes.count(refused)) << "never refused in " << runs << " downloads";
        EXPECT_EQ(testing::read_all(game / c.lands), content);
        EXPECT_TRUE(testing::temporary_files(game).empty());
        EXPECT_TRUE(testing::temporary_files(dir.path() / "victims").empty());
    }
}

}  // namespace
}  // namespace velmor::downloads

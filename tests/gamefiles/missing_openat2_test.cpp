// Where the kernel has no openat2 (before 5.6, or a seccomp profile that
// answers ENOSYS), the check and the download judge every file as they do
// elsewhere: the same folder gives the same answers, the player's links
// followed and the links into /proc refused alike.
#include <gtest/gtest.h>

#include "gamefiles/file_info.h"
#include "test_support/child_process.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

namespace fs = std::filesystem;
using testing::Service;
using testing::sha_of;
using testing::TempDir;

// A game folder with a file of each kind the check tells apart, below `root`;
// its links are relative or into /proc, so two such folders answer alike.
void lay_out(const fs::path& root) {
    const fs::path game = root / "game";
    test_support::write_file(game / "Data/same.dat", "same");
    test_support::write_file(game / "Data/old.dat", "old");
    test_support::write_file(root / "elsewhere/Maps/kept.upk", "kept");
    test_support::write_file(root / "elsewhere/big.dat", "big");
    fs::create_directory_symlink("../elsewhere/Maps", game / "Maps");
    fs::create_symlink("../../elsewhere/big.dat", game / "Data/big.dat");
    fs::create_symlink("/proc/self/cwd/x.dat", game / "Data/proc.dat");
    fs::create_directory_symlink("/proc/self/cwd", game / "Proc");
    fs::create_symlink("loop.dat", game / "Data/loop.dat");
    fs::create_symlink("../../gone/x.dat", game / "Data/nowhere.dat");
}

struct Outcome {
    std::string lines;
    int status = -1;
};

Outcome run_child(const char* mode, const TempDir& dir, const std::string& hash_list_url) {
    const std::string out = (dir / "out.txt").string();
    const auto status = test_support::run_program_within({NO_OPENAT2_CHILD, mode, "check", (dir / "game").string(),
                                                          hash_list_url, (dir / "file_cache.json").string(), out},
                                                         std::chrono::minutes(2));
    return {testing::read_all(out), status.value_or(-1)};
}

TEST(MissingOpenat2, CheckAndDownloadAnswerAsWhereItIsThere) {
    TempDir served;
    Service service(served.path());
    std::vector<FileInfo> list;
    auto add = [&](const std::string& path, const std::string& content) {
        served.write(path, content);
        list.push_back({path, sha_of(content), content.size(), service.file_server_url() + "/files/" + path});
    };
    add("Data/same.dat", "same");
    add("Data/old.dat", "new");
    add("Data/missing.dat", "missing");
    add("Maps/kept.upk", "kept");
    add("Maps/new.upk", "new in the linked folder");
    add("Data/big.dat", "big");
    add("Data/proc.dat", "proc");
    add("Proc/x.dat", "proc");
    add("Data/loop.dat", "loop");
    add("Data/nowhere.dat", "nowhere");
    service.set_hash_list(core::json{{"files", to_json(list)}}.dump());

    const std::string judged =
        "stale: Data/old.dat\n"
        "stale: Data/missing.dat\n"
        "stale: Maps/new.upk\n"
        "stale: Data/proc.dat\n"
        "stale: Proc/x.dat\n"
        "stale: Data/loop.dat\n"
        "stale: Data/nowhere.dat\n"
        "Data/old.dat: ok\n"
        "Data/missing.dat: ok\n"
        "Maps/new.upk: ok\n"
        "Data/proc.dat: Cannot write Data/proc.dat: the link Data/proc.dat leads into /proc\n"
        "Proc/x.dat: Cannot write Proc/x.dat: the link Proc leads into /proc\n"
        "Data/loop.dat: Cannot write Data/loop.dat: the link Data/loop.dat is a loop of links\n"
        "Data/nowhere.dat: Cannot write Data/nowhere.dat: the link Data/nowhere.dat leads nowhere\n"
        "stale after: Data/proc.dat\n"
        "stale after: Proc/x.dat\n"
        "stale after: Data/loop.dat\n"
        "stale after: Data/nowhere.dat\n";
    for (const char* mode : {"plain", "filtered"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        lay_out(dir.path());
        const Outcome o = run_child(mode, dir, service.hash_list_url());
        ASSERT_EQ(o.status, 0);
        const std::size_t probe_end = o.lines.find('\n') + 1;
        // The plain run has openat2 wherever the kernel does.
        if (std::string(mode) == "filtered") {
            EXPECT_EQ(o.lines.substr(0, probe_end), "openat2: Function not implemented\n");
        }
        EXPECT_EQ(o.lines.substr(probe_end), judged);
        EXPECT_EQ(testing::read_all(dir / "elsewhere/Maps/new.upk"), "new in the linked folder");
        EXPECT_EQ(testing::read_all(dir / "elsewhere/big.dat"), "big");
    }
}

}  // namespace
}  // namespace velmor::gamefiles

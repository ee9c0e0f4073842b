// Links into /proc in a publisher's or a player's folder: the generation, the
// check and the download refuse them alike, with openat2 and without, and at
// once. /proc/self/pagemap states a size of 0 and reads for minutes; environ
// and maps hold what is true only of the process reading them, so a hash
// taken of them matches nothing a download can bring. Each run is a child
// process with a time limit, so code that reads such a file fails the test
// in that time instead of holding the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "gamefiles/file_cache.h"
#include "gamefiles/file_info.h"
#include "test_support/child_process.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

namespace fs = std::filesystem;
using testing::Service;
using testing::sha_of;
using testing::TempDir;

// Ample for a run over a handful of files on a loaded machine; reading
// pagemap through takes minutes.
constexpr auto kLimit = std::chrono::seconds(20);

const char* const kModes[] = {"plain", "filtered"};

// What /proc/self/environ of a child started with this process's
// environment holds: each variable with a NUL behind it.
std::string environ_block() {
    std::string block;
    for (char** e = environ; *e; ++e) (block += *e) += '\0';
    return block;
}

// The openat2 probe's line and the rest, or a failure when the child did not
// end in time or not well.
struct ChildLines {
    std::string probe;
    std::string rest;
};

::testing::AssertionResult run_child(std::vector<std::string> args, const fs::path& out, ChildLines& lines) {
    args.insert(args.begin(), NO_OPENAT2_CHILD);
    args.push_back(out.string());
    const auto status = test_support::run_program_within(args, kLimit);
    if (!status) return ::testing::AssertionFailure() << "the child did not end within the time limit";
    if (*status != 0) return ::testing::AssertionFailure() << "the child ended with status " << *status;
    const std::string all = testing::read_all(out);
    const std::size_t probe_end = all.find('\n') + 1;
    lines = {all.substr(0, probe_end), all.substr(probe_end)};
    return ::testing::AssertionSuccess();
}

TEST(ProcLinks, TheGenerationRefusesThemAndFollowsOrdinaryLinks) {
    struct Case {
        const char* target;  // of Data/proc.dat; none: the folder holds ordinary links only
        std::string answer_start;
    } cases[] = {
        {"/proc/self/pagemap", "Cannot read Data/proc.dat: the link Data/proc.dat leads into /proc"},
        {"/proc/self/environ", "Cannot read Data/proc.dat: the link Data/proc.dat leads into /proc"},
        {"/proc/self/maps", "Cannot read Data/proc.dat: the link Data/proc.dat leads into /proc"},
        {nullptr, "Hash file generated successfully. Processed 2 files with a total size of 8 bytes in "},
    };
    const std::string earlier = "{\"files\":[\"the earlier list\"]}";
    for (const char* mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode) + ", " + (c.target ? c.target : "no link into /proc"));
            TempDir dir;
            const fs::path game = dir / "game";
            test_support::write_file(game / "Data/real.dat", "real");
            test_support::write_file(dir / "elsewhere/far.dat", "far!");
            test_support::write_file(game / "hash-file.json", earlier);
            fs::create_directories(game / "Binaries");
            fs::create_symlink("../../elsewhere/far.dat", game / "Binaries/far.dat");
            fs::create_directory_symlink("/proc/self", game / "Self");  // a link to a folder is not entered
            if (c.target) fs::create_symlink(c.target, game / "Data/proc.dat");

            ChildLines lines;
            const auto ran = run_child({mode, "generate", game.string()}, dir / "out.txt", lines);
            EXPECT_TRUE(ran);
            if (!ran) continue;
            EXPECT_EQ(lines.rest.rfind("generate: " + c.answer_start, 0), 0u) << lines.rest;
            const std::string list = testing::read_all(game / "hash-file.json");
            if (c.target) {
                EXPECT_EQ(list, earlier);
                continue;
            }
            auto doc = core::json::parse(list);
            std::map<std::string, std::string> hashes;
            for (const auto& e : doc.at("files")) hashes[e.at("path")] = e.at("hash");
            EXPECT_EQ(hashes, (std::map<std::string, std::string>{{"Binaries/far.dat", sha_of("far!")},
                                                                  {"Data/real.dat", sha_of("real")}}));
        }
    }
}

TEST(ProcLinks, TheCheckListsThemAndTheDownloadRefusesThem) {
    TempDir served;
    Service service(served.path());
    const std::string env = environ_block();
    struct Entry {
        std::string path;
        std::string listed_hash;  // what the generation would have taken of the child's own file
        std::string refusal;      // the download's; empty: up to date
    } entries[] = {
        {"Data/real.dat", sha_of("real"), ""},
        {"Data/pagemap.dat", sha_of(""), "the link Data/pagemap.dat leads into /proc"},
        {"Data/environ.dat", sha_of(env), "the link Data/environ.dat leads into /proc"},
        {"Data/maps.dat", sha_of(""), "the link Data/maps.dat leads into /proc"},
        {"Self/environ", sha_of(env), "the link Self leads into /proc"},
        {"Self/pagemap", sha_of(""), "the link Self leads into /proc"},
    };
    std::vector<FileInfo> list;
    std::string stale, downloads;
    for (const auto& e : entries) {
        served.write(e.path, "from the server");
        // Files of /proc state a size of 0, which the check takes for a match.
        const std::uint64_t size = e.refusal.empty() ? 4 : 0;
        list.push_back({e.path, e.listed_hash, size, service.file_server_url() + "/" + e.path});
        if (e.refusal.empty()) continue;
        stale += "stale: " + e.path + "\n";
        downloads += e.path + ": Cannot write " + e.path + ": " + e.refusal + "\n";
    }
    service.set_hash_list(core::json{{"files", to_json(list)}}.dump());
    std::string stale_after = stale;
    for (std::size_t at = 0; (at = stale_after.find("stale: ", at)) != std::string::npos; at += 12)
        stale_after.replace(at, 7, "stale after: ");

    for (const char* mode : kModes) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const fs::path game = dir / "game";
        test_support::write_file(dir / "elsewhere/real.dat", "real");
        fs::create_directories(game / "Data");
        fs::create_symlink("../../elsewhere/real.dat", game / "Data/real.dat");
        fs::create_symlink("/proc/self/pagemap", game / "Data/pagemap.dat");
        fs::create_symlink("/proc/self/environ", game / "Data/environ.dat");
        fs::create_symlink("/proc/self/maps", game / "Data/maps.dat");
        fs::create_directory_symlink("/proc/self", game / "Self");
        const fs::path cache = dir / "file_cache.json";

        ChildLines lines;
        const auto ran = run_child({mode, "check", game.string(), service.hash_list_url(), cache.string()},
                                   dir / "out.txt", lines);
        EXPECT_TRUE(ran);
        if (!ran) continue;
        if (std::string(mode) == "filtered") {
            EXPECT_EQ(lines.probe, "openat2: Function not implemented\n");
        }
        EXPECT_EQ(lines.rest, stale + downloads + stale_after);
        // Nothing of /proc was hashed into the cache; the ordinary link was.
        auto saved = load_file_cache(cache);
        ASSERT_TRUE(saved.ok()) << saved.error();
        std::vector<std::string> cached;
        for (const auto& [path, info] : *saved) cached.push_back(path);
        EXPECT_EQ(cached, std::vector<std::string>{"Data/real.dat"});
    }
}

}  // namespace
}  // namespace velmor::gamefiles

/*
 * Checks generate_hash_file against sha256sum over the same folder, then covers its exclusion and
 * link rules, the one progress event per file, the empty result, failures that leave the earlier
 * list and folder untouched, and a missing folder. Each test builds its folder, runs the generator
 * with a fixed base URL, and reads hash-file.json back through the strict record reader.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "core/json.h"
#include "gamefiles/file_info.h"
#include "hashlist/hash_list_generator.h"
#include "test_support/recording_target.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::RecordingTarget;
using test_support::TempDir;
using velmor::hashlist::generate_hash_file;
namespace fs = std::filesystem;

// Nothing is fetched from this address. Each test only checks that generated URLs start with it.
constexpr const char* kBase = "http://127.0.0.1:1/VELMOR";

// Path -> hash as sha256sum computes it, over every file at least one folder down.
std::map<std::string, std::string> sha256sum_of(const fs::path& folder) {
    // -mindepth 2 skips the files directly in the folder, which the generator never lists. -print0
    // with xargs -0 keeps names with spaces whole, and -r runs nothing for an empty list.
    const std::string cmd = "cd '" + folder.string() +
                            "' && find . -mindepth 2 -type f -print0 | xargs -0 -r sha256sum";
    std::map<std::string, std::string> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char line[4096];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        // Each line is a 64-character hash, two spaces and "./", so the path starts at 66 + 2 =
        // 68.
        out[l.substr(66 + 2)] = l.substr(0, 64);  // "<hash>  ./<path>"
    }
    if (p) ::pclose(p);
    return out;
}

// Keys the listed records by path. A record the strict reader refuses fails the test and is left
// out.
std::map<std::string, velmor::gamefiles::FileInfo> listed(const TempDir& game) {
    const auto doc = core::json::parse(game.read("hash-file.json"));
    std::map<std::string, velmor::gamefiles::FileInfo> out;
    for (const auto& e : doc.at("files")) {
        auto info = velmor::gamefiles::read_file_info(e);
        EXPECT_TRUE(info.ok());
        if (info) out[info->path] = *info;
    }
    return out;
}

std::set<std::string> root_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// 305 files are listed: 5 named ones and 300 under Data/many. They are compared one by one with
// sha256sum for hash, with the file system for size, and against the base URL. The summary message
// must give the same count and total size.
TEST(GenerateHashFile, MatchesSha256sumEntryByEntry) {
    TempDir game;
    // Three MiB plus 17 bytes, so a file is larger than any one 1 MiB read.
    game.write("Binaries/ZOLM.exe", std::string(3 * 1024 * 1024 + 17, 'z'));
    game.write("Binaries/empty.dat", "");
    game.write("Q7Game/CookedPC/a.upk", "abc");
    game.write("Q7Game/CookedPC/deep/er/b c.upk", std::string(1025, '\x01'));
    game.write("Q7Game/Localization/\xc3\x84rger.txt", "umlaut");
    for (int i = 0; i < 300; ++i) game.write("Data/many/" + std::to_string(i) + ".bin", std::to_string(i * 7));
    game.write("Launcher.exe", "root files are never listed");

    RecordingTarget events;
    auto answer = generate_hash_file(game.path(), kBase, events);
    ASSERT_TRUE(answer.ok()) << answer.error();

    const auto reference = sha256sum_of(game.path());
    const auto list = listed(game);
    ASSERT_EQ(list.size(), reference.size());
    std::uint64_t total = 0;
    for (const auto& [path, hash] : reference) {
        ASSERT_TRUE(list.count(path)) << path;
        const auto& info = list.at(path);
        EXPECT_EQ(info.hash, hash) << path;
        EXPECT_EQ(info.size, fs::file_size(game.path() / path)) << path;
        // rfind(...,0) == 0 means the URL starts with the base followed by a slash.
        EXPECT_EQ(info.url.rfind(std::string(kBase) + "/", 0), 0u) << info.url;
        total += info.size;
    }
    EXPECT_EQ(list.at("Binaries/empty.dat").hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Compact, keys in record order, no line break at the end.
    const std::string text = game.read("hash-file.json");
    // The file must equal its own compact re-dump, so it has no spacing and no trailing newline.
    EXPECT_EQ(text, core::json::parse(text).dump());
    EXPECT_EQ(text.rfind("{\"files\":[{\"path\":", 0), 0u);
    EXPECT_NE(text.find("\",\"hash\":\""), std::string::npos);

    // The time must end in s, ms, µs or ns, and any fraction must not end in a zero, for example
    // 2.5s but not 2.50s.
    const std::regex summary("Hash file generated successfully\\. Processed " + std::to_string(list.size()) +
                             " files with a total size of " + std::to_string(total) +
                             " bytes in [0-9]+(\\.[0-9]*[1-9])?(s|ms|\u00b5s|ns)");
    EXPECT_TRUE(std::regex_match(answer.value(), summary)) << answer.value();
}

// A file link is listed with its target's hash and size. A folder link is not entered, and a
// broken link is skipped. Exclusions are case-sensitive prefixes, and a temporary name is excluded
// only when it has a random part. Each of the 7 listed files sends one event whose processed_files
// values together cover 1 to 7 once each.
TEST(GenerateHashFile, ExclusionsLinksAndOneEventPerFile) {
    TempDir game;
    const char* listed_paths[] = {"Binaries/version.ini", "q7game/logs/a.txt",  "Q7Game/Config/Q7Other.ini",
                                  "Data/real.dat",        "Data/sub/inner.dat", "Data/.big.bin.velmor-part"};
    for (const char* p : listed_paths) game.write(p, std::string("content of ") + p);
    const char* excluded_paths[] = {"version.ini", "hash-file.json.bak", "Q7Game/Logs/x.log",
                                    "Q7Game/LogsArchive/a.txt", "$Patch/p.bin", "$PatchData/x.bin",
                                    "Q7Game/Config/Q7UI.ini", "Binaries/cookies.dat", "Q7Game/Screenshots/s.png",
                                    // what a killed download left behind
                                    "Data/.big.bin.k3j9x0qa.velmor-part"};
    for (const char* p : excluded_paths) game.write(p, "left out");
    fs::create_symlink("../Data/real.dat", game.path() / "Binaries/link.dat");   // to a file: listed
    fs::create_directory_symlink("sub", game.path() / "Data/linkdir");           // to a folder: not entered
    fs::create_symlink("../nowhere/none.dat", game.path() / "Data/broken.dat");  // broken: passed over

    RecordingTarget events;
    auto answer = generate_hash_file(game.path(), kBase, events);
    ASSERT_TRUE(answer.ok()) << answer.error();

    const auto list = listed(game);
    std::set<std::string> names;
    for (const auto& [path, info] : list) names.insert(path);
    std::set<std::string> expected(std::begin(listed_paths), std::end(listed_paths));
    expected.insert("Binaries/link.dat");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.at("Binaries/link.dat").hash, list.at("Data/real.dat").hash);
    EXPECT_EQ(list.at("Binaries/link.dat").size, list.at("Data/real.dat").size);

    const auto sent = events.events();
    ASSERT_EQ(sent.size(), expected.size());
    std::set<std::uint64_t> counts;
    std::set<std::string> files;
    for (const auto& [name, payload] : sent) {
        EXPECT_EQ(name, "hash_file_progress");
        // The payload keys must come in exactly this order.
        const auto keys = {"current_file", "progress", "processed_files", "total_files", "total_size"};
        std::vector<std::string> order;
        for (const auto& [k, v] : payload.items()) order.push_back(k);
        EXPECT_EQ(order, std::vector<std::string>(keys.begin(), keys.end()));
        EXPECT_EQ(payload["total_files"], expected.size());
        const auto n = payload["processed_files"].get<std::uint64_t>();
        EXPECT_TRUE(counts.insert(n).second) << "count sent twice: " << n;
        // For n = 7 of 7 files, progress must be 100.0.
        EXPECT_DOUBLE_EQ(payload["progress"].get<double>(), 100.0 * static_cast<double>(n) / expected.size());
        files.insert(payload["current_file"].get<std::string>());
    }
    EXPECT_EQ(*counts.begin(), 1u);
    EXPECT_EQ(*counts.rbegin(), expected.size());
    EXPECT_EQ(files, expected);
}

// With no file left after exclusions, the list is {"files":[]}, no events are sent, and the
// summary reports 0 files and 0 bytes.
TEST(GenerateHashFile, OnlyExcludedFilesGiveAnEmptyList) {
    TempDir game;
    game.write("Launcher.exe", "x");
    game.write("Q7Game/Logs/today.log", "y");
    RecordingTarget events;
    auto answer = generate_hash_file(game.path(), kBase, events);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(game.read("hash-file.json"), "{\"files\":[]}");
    EXPECT_EQ(
        answer.value().rfind("Hash file generated successfully. Processed 0 files with a total size of 0 bytes in ", 0),
        0u);
    EXPECT_TRUE(events.events().empty());
}

// In each case one bad entry among 50 good files must make generation fail with the expected
// message. The earlier hash-file.json must stay byte for byte, and no new name may appear at the
// top of the folder.
TEST(GenerateHashFile, FailuresWriteNothing) {
    struct Case {
        const char* name;
        void (*spoil)(const TempDir&);
        const char* error_part;
    } cases[] = {
        // Would open, then fail on the first read, for every user, root
        // included; a link into /proc is refused before that.
        {"unreadable file", [](const TempDir& g) { fs::create_symlink("/proc/self/mem", g.path() / "Data/mem.dat"); },
         "Cannot read Data/mem.dat: the link Data/mem.dat leads into /proc"},
        {"name not UTF-8", [](const TempDir& g) { g.write("Data/bad\xff.dat", "x"); },
         "the file name is not valid UTF-8"},
        {"name with a backslash", [](const TempDir& g) { g.write("Data/back\\slash.dat", "x"); },
         "the file name holds a backslash"},
    };
    for (const auto& c : cases) {
        TempDir game;
        for (int i = 0; i < 50; ++i) game.write("Data/f" + std::to_string(i) + ".dat", std::to_string(i));
        // A list that is clearly not generated, so any overwrite shows up as a difference.
        const std::string earlier = "{\"files\":[\"the earlier list\"]}";
        game.write("hash-file.json", earlier);
        c.spoil(game);
        const auto before = root_names(game.path());

        RecordingTarget events;
        auto answer = generate_hash_file(game.path(), kBase, events);
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << c.name << ": " << answer.error();
        EXPECT_EQ(game.read("hash-file.json"), earlier) << c.name;
        EXPECT_EQ(root_names(game.path()), before) << c.name << ": something was left in the folder";
    }
}

// The error keeps the system's message. The generator must neither create the folder nor send an
// event.
TEST(GenerateHashFile, MissingFolder) {
    TempDir parent;
    const fs::path missing = parent.path() / "no-such-game";
    RecordingTarget events;
    auto answer = generate_hash_file(missing, kBase, events);
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("No such file or directory"), std::string::npos) << answer.error();
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(events.events().empty());
}

}  // namespace

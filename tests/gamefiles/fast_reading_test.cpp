// The fast readers of the long documents must read exactly what the DOM
// readers read, and the per-worker file lookup must resolve exactly what a
// whole-path open of the folder resolves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json.h"
#include "gamefiles/file_cache.h"
#include "gamefiles/file_hash.h"
#include "gamefiles/game_path.h"
#include "gamefiles/local_files.h"
#include "gamefiles/server_hash_file.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/hostile_json.h"

namespace velmor::gamefiles {
namespace {

using testing::TempDir;

// The expected answers come from the DOM reader rather than being fixed, so the fast reader is
// held to whatever core::json decides on duplicate keys, sizes out of range or of the wrong type,
// a value nested near the depth limit, escapes, a leading BOM and wrong top-level shapes.
TEST(ServerHashFile, ReadsAsTheDomReaderReads) {
    // The nested value sits inside three enclosing levels (the top object, the files array and the
    // entry), and the offset of three accounts for them.
    const std::string deep = test_support::nested_arrays(core::kJsonDepthLimit - 3);
    const std::string docs[] = {
        R"({"files":[{"path":"a","hash":"h","size":3,"url":"u"}]})",
        R"({"files":[{"path":"a","path":5,"hash":"h","hash":"h2","size":-0,"url":"u"}]})",
        R"({"files":[{"size":18446744073709551615},{"size":9223372036854775808},{"size":-1},{"size":1.0},{"size":"3"}]})",
        R"({"files":[{"size":18446744073709551616},{"size":-9223372036854775809}]})",
        R"({"files":[{"path":"x","extra":)" + deep + R"(}]})",
        R"({"files":[5,null,"a",[1,2],{}],"other":1})",
        R"({"files":[{"path":"\u00fc\n\"q\"\u0000z","url":"\ud83d\ude00"}]})",
        R"({"files":{},"files":[{"path":"last"}]})",
        R"({"files":[{"path":"first"}],"files":{}})",
        "\xEF\xBB\xBF{\"files\":[{\"path\":\"bom\"}]}",
        R"([{"files":[]}])",
        R"({"data":[]})",
        " {\"files\":[]}\n",
    };
    // Every document in the list must be accepted by the fast reader, even where it has no usable
    // files array.
    for (const auto& doc : docs) {
        auto fast = ServerHashFile::parse(doc);
        ASSERT_TRUE(fast.ok()) << doc << ": " << fast.error();
        const auto dom = core::json::parse(doc);
        // Only an object whose "files" value is an array counts, so with a duplicated "files" key
        // the fast reader must keep the same occurrence that the DOM reader keeps.
        const bool has_files = dom.is_object() && dom.contains("files") && dom["files"].is_array();
        ASSERT_EQ(fast->has_files(), has_files) << doc;
        // Without a files array there are no entries to compare.
        if (!has_files) continue;
        std::vector<FileInfo> got, want;
        // Both sides are turned into FileInfo, so the comparison covers the lenient reading of
        // each field (for example -0, 1.0 or "3" as a size, a number as a path), not just the
        // number of entries.
        for (const auto& e : fast->entries()) got.push_back(e.to_file_info());
        for (const auto& e : dom["files"]) want.push_back(read_file_info_lenient(e));
        EXPECT_EQ(got, want) << doc;
    }
    // Faults carry the DOM reader's text.
    for (const std::string bad :
         {"", "{} x", R"({"files":[1,]})", "{\"files\":[\"\x80\"]}", R"(["\ud800"])", "1e400"}) {
        // Each text is malformed: empty, trailing text, a trailing comma, an invalid byte, a lone
        // surrogate escape, or a number too large.
        auto r = ServerHashFile::parse(bad);
        ASSERT_FALSE(r.ok()) << bad;
        // The error text must equal core::parse_json's byte for byte, including the library's
        // exception tag checked on the next line.
        EXPECT_EQ(r.error(), core::parse_json(bad).error()) << bad;
        EXPECT_NE(r.error().find("[json.exception."), std::string::npos) << r.error();
    }
}

// Accepted cases: a duplicate key keeps its last value, nanoseconds beyond a second carry into the
// seconds (1 s and 2500000000 ns give 3 s and 500000000 ns), -0 reads as 0, and a leading BOM is
// skipped. Refused cases: seconds written as 1.0, nanoseconds of 2^32, seconds of 2^64, a carry
// that would lift the largest signed 64-bit second count past its range, a null hash, and a
// sibling entry that is not an object.
TEST(FileCache, FastReadingKeepsTheDomRules) {
    const std::string t1 = R"("last_modified":{"secs_since_epoch":1,"nanos_since_epoch":0})";
    struct Case {
        std::string text;
        bool ok;
        std::string hash;  // of entry "a" when ok
        FileTime time;
    } cases[] = {
        {R"({"a":{"hash":"x","hash":"h",)" + t1 + "}}", true, "h", {1, 0}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":1,"secs_since_epoch":7,"nanos_since_epoch":0}}})",
         true,
         "h",
         {7, 0}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":2500000000}}})",
         true,
         "h",
         {3, 500000000}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":-0,"nanos_since_epoch":0}}})", true, "h", {0, 0}},
        {"\xEF\xBB\xBF{\"a\":{\"hash\":\"h\"," + t1 + "}}", true, "h", {1, 0}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":1.0,"nanos_since_epoch":0}}})", false, "", {}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":4294967296}}})", false, "", {}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":18446744073709551616,"nanos_since_epoch":0}}})",
         false,
         "",
         {}},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":9223372036854775807,"nanos_since_epoch":1000000000}}})",
         false,
         "",
         {}},
        {R"({"a":{"hash":null,)" + t1 + "}}", false, "", {}},
        {R"({"a":{"hash":"h",)" + t1 + R"(},"b":[]})", false, "", {}},
    };
    for (const auto& c : cases) {
        auto r = parse_file_cache(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (!c.ok) continue;
        // Only entry "a" is inspected.
        EXPECT_EQ(r->at("a").hash, c.hash) << c.text;
        EXPECT_EQ(r->at("a").last_modified, c.time) << c.text;
    }
    // A missing field fails with a message naming it in backquotes.
    EXPECT_EQ(parse_file_cache(R"({"a":{"hash":"h"}})").error(), "missing field `last_modified`");
}

// The key holds a quote, a backslash, control bytes, DEL, a two-byte UTF-8 character, a slash and
// a tab, and its text must equal core::json's own dump; the value's fields follow in a fixed order
// with "h\n" escaped.
TEST(FileCache, WritesTextsAsTheJsonWriter) {
    const std::string odd = "q\"\\\x01\x7f\xc3\xbc/\t";
    const std::string text = write_file_cache({{odd, {"h\n", {1, 2}}}});
    EXPECT_EQ(text, "{" + core::json(odd).dump() +
                        R"(:{"hash":"h\n","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":2}}})");
    // Bytes that are not UTF-8 are replaced rather than failing the save.
    EXPECT_EQ(write_file_cache({{"\xff", {"h", {0, 0}}}}).substr(0, 6), "{\"\xef\xbf\xbd\"");
}

// Each case is checked twice: against open_regular_file on the whole path, and against fixed
// content. The fixed answers show that symlinks inside the folder and ones leading out of it are
// followed, that doubled slashes and "." pieces are ignored, and that directories, trailing
// slashes, "." alone, an empty path, a path through a file, a FIFO and missing pieces are not
// found.
TEST(LocalFiles, FindsWhatAnOpenBeneathTheFolderFinds) {
    TempDir dir;
    dir.write("game/a.dat", "abc");
    dir.write("game/d/b.dat", "bcd");
    dir.write("outside/c.dat", "cde");
    auto game = dir.path() / "game";
    std::filesystem::create_symlink("d", game / "inner-dir");
    std::filesystem::create_symlink(dir.path() / "outside", game / "outer-dir");
    std::filesystem::create_symlink("../a.dat", game / "d" / "up-link");
    std::filesystem::create_symlink(dir.path() / "outside" / "c.dat", game / "outer-link");
    // A FIFO gives a name that exists but is neither a regular file nor a directory.
    ASSERT_EQ(::mkfifo((game / "fifo").c_str(), 0600), 0);
    auto folder = GameFolder::open(game);
    ASSERT_TRUE(folder.ok());
    struct Case {
        const char* path;
        const char* content;  // nullptr: not found
    } cases[] = {
        {"a.dat", "abc"},
        {"d/b.dat", "bcd"},
        {"d//b.dat", "bcd"},
        {"./d/./b.dat", "bcd"},
        {"inner-dir/b.dat", "bcd"},
        {"d/up-link", "abc"},
        {"outer-dir/c.dat", "cde"},
        {"outer-link", "cde"},
        {"d", nullptr},
        {"d/", nullptr},
        {"d/b.dat/", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"a.dat/x", nullptr},
        {"fifo", nullptr},
        {"missing/x", nullptr},
        {"d/missing", nullptr},
    };
    // The lookup and the reference both start from the same folder descriptor.
    LocalFiles local(folder->fd());
    for (int round = 0; round < 2; ++round) {  // the second round finds the folders already open
        for (const auto& c : cases) {
            struct stat st;
            // stat fills st only when the path is found.
            const bool found = local.stat(c.path, st);
            // The reference: the whole path opened at once.
            const int ref = open_regular_file(folder->fd(), c.path, true);
            // Agreement with the reference is checked before the fixed answer, so a disagreement
            // shows up even when both are wrong.
            EXPECT_EQ(found, ref >= 0) << c.path;
            if (ref >= 0) ::close(ref);
            ASSERT_EQ(found, c.content != nullptr) << c.path;
            if (!found) continue;
            // Every file written holds three bytes, so a found path must report size 3.
            EXPECT_EQ(st.st_size, 3) << c.path;
            // open_last opens the file that the preceding stat found, so it has to come after that
            // stat.
            const int fd = local.open_last();
            ASSERT_GE(fd, 0) << c.path;
            // Four zeroed bytes leave a terminator after the three read, as EXPECT_STREQ needs.
            char buf[4] = {};
            EXPECT_EQ(::read(fd, buf, 3), 3);
            ::close(fd);
            EXPECT_STREQ(buf, c.content) << c.path;
        }
    }
    // A folder descriptor of -1 finds nothing; the stat buffer is a throwaway heap object.
    EXPECT_FALSE(LocalFiles(-1).stat("a.dat", *std::make_unique<struct stat>()));
}

}  // namespace
}  // namespace velmor::gamefiles

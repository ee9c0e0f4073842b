/*
 * Tests hashing files and reading, writing and clearing the file cache. Hashes are checked against
 * fixed digests and against one streaming Sha256 pass over a large buffer. Open failures are
 * checked for a missing path, a FIFO and a folder. The cache parser runs over a table of accepted
 * and refused documents, and a cache saved to disk must load back. A FIFO in the cache's place
 * must be refused at once by both load and save, and left as it was.
 */
#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gamefiles/file_cache.h"
#include "gamefiles/file_hash.h"
#include "test_support/gamefiles_fixture.h"

namespace velmor::gamefiles {
namespace {

using testing::TempDir;

TEST(FileHash, VectorsAndErrors) {
    TempDir dir;
    EXPECT_EQ(*calculate_file_hash(dir.write("empty", "")), testing::kEmptySha);
    EXPECT_EQ(*calculate_file_hash(dir.write("abc", "abc")), testing::kAbcSha);
    // Spans several reads of the buffer and ends within one.
    std::string big(256 * 1024 * 3 + 1025, '\0');
    // The index-derived byte pattern makes each position differ, so a chunk dropped, repeated or
    // misplaced changes the digest; the size is 786432 + 1025 = 787457 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    // The reference digest comes from a single update over the whole buffer, so the file reader's
    // piecewise reads must add up to the same state.
    Sha256 whole;
    whole.update(big.data(), big.size());
    EXPECT_EQ(*calculate_file_hash(dir.write("big", big)), whole.hex_digest());

    auto missing = calculate_file_hash(dir.path() / "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("Failed to open file: ")) << missing.error();
    // A FIFO would block a reader forever; it is refused instead.
    auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(calculate_file_hash(fifo).error(), "Failed to open file: not a regular file");
    // A folder is refused too, with the same error prefix as a missing file.
    EXPECT_TRUE(calculate_file_hash(dir.path()).error().starts_with("Failed to open file: "));
}

TEST(FileCache, LoadTable) {
    // A well-formed entry in object form, reused by the cases that mix it with the array form.
    const std::string entry = R"({"hash":"h","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":500000000}})";
    struct Case {
        std::string text;
        bool ok;
        std::size_t size;
    } cases[] = {
        {"{}\n", true, 0},
        {"{} x", false, 0},
        {"", false, 0},
        {"[]", false, 0},
        {R"({"a":{"hash":"h"}})", false, 0},
        {R"({"a":{"last_modified":{"secs_since_epoch":1,"nanos_since_epoch":0}}})", false, 0},
        {R"({"a":{"hash":5,"last_modified":{"secs_since_epoch":1,"nanos_since_epoch":0}}})", false, 0},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":-1,"nanos_since_epoch":0}}})", false, 0},
        {R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":18446744073709551615,"nanos_since_epoch":0}}})", false,
         0},
        {R"({"a":["h",[3,4]],"b":)" + entry + R"(,"x":1})", false, 0},
        {R"({"a":["h",[3,4]],"b":)" + entry + "}", true, 2},
        {R"({"a":{"zzz":[1],"hash":"h","last_modified":{"nanos_since_epoch":0,"secs_since_epoch":9}}})", true, 1},
    };
    // One bad entry anywhere refuses the whole document, so a refused case expects no size.
    // Trailing text, a non-object top level, a missing or mistyped field, and seconds below zero
    // or at 2^64-1 are all refused. Unknown keys and either key order are accepted.
    for (const auto& c : cases) {
        auto r = parse_file_cache(c.text);
        EXPECT_EQ(r.ok(), c.ok) << c.text;
        if (r.ok()) {
            EXPECT_EQ(r->size(), c.size) << c.text;
        }
    }
    // A name met twice keeps its last value.
    auto dup = parse_file_cache(R"({"a":["first",[1,0]],"a":["second",[2,0]]})");
    ASSERT_TRUE(dup.ok());
    EXPECT_EQ(dup->at("a").hash, "second");
    // The array form ["second",[2,0]] gives the hash and then the seconds and nanoseconds.
    EXPECT_EQ(dup->at("a").last_modified, (FileTime{2, 0}));
}

TEST(FileCache, RoundTripSaveAndClear) {
    TempDir dir;
    // The names carry quotes, a backslash and a non-ASCII letter, so the escaping has to survive
    // the round trip.
    FileCache cache{{"a/b.dat", {"h1", {1, 500000000}}},
                    {"odd \"name\"\\ü", {"h2", {1700000000, 123456789}}},
                    {"before-1970", {"h3", {-5, 0}}}};
    // Output is compact, with hash before last_modified and seconds before nanoseconds.
    EXPECT_EQ(write_file_cache({{"x", {"h", {1, 500000000}}}}),
              R"({"x":{"hash":"h","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":500000000}}})");
    auto file = dir.path() / "file_cache.json";
    ASSERT_TRUE(save_file_cache(file, cache).ok());
    auto loaded = load_file_cache(file);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->size(), 2u);  // the time before 1970 is left out
    EXPECT_EQ(loaded->at("odd \"name\"\\ü").last_modified, (FileTime{1700000000, 123456789}));
    EXPECT_EQ(loaded->at("a/b.dat").hash, "h1");
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    EXPECT_TRUE(clear_cache(file).ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Clearing a cache that is already gone still succeeds, while loading it afterwards fails.
    EXPECT_TRUE(clear_cache(file).ok());
    EXPECT_FALSE(load_file_cache(file).ok());
}

TEST(FileCache, AFifoInItsPlaceIsRefusedNotWaitedOn) {
    TempDir dir;
    const auto file = dir.path() / "file_cache.json";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Loading runs on another thread, so an open that blocks on the FIFO fails the test instead of
    // hanging it.
    auto loading = std::async(std::launch::async, [&] { return load_file_cache(file); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the stuck reader go before failing.
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "loading waited on the FIFO";
    }
    const auto loaded = loading.get();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), file.string() + " is not a regular file");
    EXPECT_EQ(save_file_cache(file, {{"a", {"h", {1, 0}}}}).error(), file.string() + " is not a regular file");
    struct stat st;
    // lstat does not follow links; the path is still a FIFO, so the refused save did not replace
    // it.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace velmor::gamefiles

// The reader keeps its limit by counting the bytes it reads, not by trusting
// the size a file's metadata gives: /proc files say 0 and may never end.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "core/file_reader.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::TempDir;

constexpr std::size_t kReadBuffer = 8192;

TEST(FileReader, StopsOnceMoreThanTheLimitHasCome) {
    TempDir dir;
    const auto file = dir.path() / "f";
    const struct {
        const char* path;
        std::string content;  // written to `file` when path is null
        off_t limit;
        bool too_large;
    } cases[] = {
        {nullptr, std::string(64, 'x'), 64, false},
        {nullptr, std::string(65, 'x'), 64, true},
        {nullptr, std::string(65, 'x'), 0, false},
        // Size 0 in their metadata, more than the limit in content.
        {"/proc/self/maps", "", 64, true},
        {"/proc/self/status", "", 100, true},
        // Size 0 and, in effect, endless: one mebibyte and a byte are read.
        {"/proc/self/pagemap", "", 1 << 20, true},
    };
    for (const auto& c : cases) {
        const std::string path = c.path ? c.path : file.string();
        SCOPED_TRACE(path + " within " + std::to_string(c.limit));
        if (!c.path) test_support::write_file(file, c.content);
        core::FileText text = core::read_regular_file(path.c_str(), {c.limit});
        if (!c.too_large) {
            ASSERT_TRUE(text) << text.failure.error;
            EXPECT_EQ(text.bytes, c.content);
            continue;
        }
        ASSERT_FALSE(text);
        EXPECT_EQ(text.failure.step, core::ReadStep::TooLarge);
        EXPECT_EQ(text.failure.error, EFBIG);
        EXPECT_LE(text.bytes.size(), static_cast<std::size_t>(c.limit) + kReadBuffer);
    }
}

TEST(FileReader, TheRestOfADescriptorIsBoundedToo) {
    core::OpenedFile opened = core::open_regular(AT_FDCWD, "/proc/self/pagemap");
    ASSERT_TRUE(opened) << opened.failure.error;
    std::string out = "kept ";
    EXPECT_EQ(core::read_rest(opened.fd.get(), out, {4096}), EFBIG);
    EXPECT_EQ(out.size(), 5u + kReadBuffer);
    EXPECT_EQ(out.substr(0, 5), "kept ");
}

}  // namespace

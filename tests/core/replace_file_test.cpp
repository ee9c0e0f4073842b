/*
 * Tests core::replace_file. Written through a symbolic link, it replaces the linked file, keeps
 * the link and keeps the target's 0640 mode; a missing folder fails with the system's error text.
 * Given a callback, it writes each piece the callback passes on. When the callback returns false,
 * the old content stays and no other entry is left in the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/replace_file.h"
#include "test_support/temp_dir.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Counts a folder's entries, so any file left beside the target shows up as an extra one.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, KeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    const fs::path real = dir / "real.ini";
    write_file(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir / "link.ini");

    ASSERT_TRUE(core::replace_file(dir / "link.ini", "new").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(read_file(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    auto missing = core::replace_file(dir / "no/such/folder.ini", "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(ReplaceFile, WritesContentInPiecesAndKeepsTheOldFileWhenProducingStops) {
    TempDir dir;
    const fs::path file = dir / "list.json";
    write_file(file, "old");

    ASSERT_TRUE(core::replace_file(file, [](const core::FileWriter& write) {
                    return write("{") && write("\"a\":1") && write("}");
                }).ok());
    EXPECT_EQ(read_file(file), "{\"a\":1}");

    // The first piece is written before the callback reports failure, so the check covers a
    // half-written replacement.
    auto stopped = core::replace_file(file, [](const core::FileWriter& write) { return write("half") && false; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(read_file(file), "{\"a\":1}");
    EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace

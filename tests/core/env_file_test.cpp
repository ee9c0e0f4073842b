/*
 * Tests core::load_env_file by laying out .env files in a fresh folder tree, loading from its a/b
 * folder in a child process, and reading back VELMOR_T1 to VELMOR_T3. The cases show that only the
 * nearest usable file is read, with nothing merged from a farther one. Variables set beforehand
 * keep their values, and loading stops at the first bad line but keeps the lines before it. A file
 * writable by the group or others, or owned by another user, is passed over. Running in a child
 * keeps chdir and setenv out of the test process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/env_file.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

struct EnvFileSpec {
    const char* folder;  // relative to the tree's root
    std::string text;
    // 0600 is owner read and write only; the cases that set 0666 or 0620 make the file writable by
    // others or by the group.
    mode_t mode = 0600;
};

struct Case {
    const char* name;
    std::vector<EnvFileSpec> files;
    const char* preset;  // VELMOR_T1's value before loading, or nullptr
    const char* expect;  // VELMOR_T1..T3 after loading, unset shown as "-"
};

// Loads from root/a/b in a child process and reports the three variables.
std::string load_in_child(const TempDir& root, const char* preset) {
    return run_in_child([&] {
               // All three are cleared first, so any value seen afterwards comes from the loader
               // or the preset.
               for (const char* v : {"VELMOR_T1", "VELMOR_T2", "VELMOR_T3"}) ::unsetenv(v);
               if (preset) ::setenv("VELMOR_T1", preset, 1);
               // The failure text becomes the reported output, so it shows up in the comparison in
               // place of the three values.
               if (::chdir((root / "a/b").c_str()) != 0) return std::string("chdir failed");
               core::load_env_file();
               std::string out;
               for (const char* v : {"VELMOR_T1", "VELMOR_T2", "VELMOR_T3"}) {
                   const char* value = std::getenv(v);
                   // Values are joined by single spaces and unset ones show as "-". A variable set
                   // to empty adds nothing, which is why the quotes case expects "a b c=d " with a
                   // trailing space.
                   out += std::string(out.empty() ? "" : " ") + (value ? value : "-");
               }
               return out;
           })
        .output;
}

TEST(EnvFile, LoadsTheNearestTrustedFile) {
    // In "writable by others", the loader passes over a/b's file and uses the one in a, so the
    // search goes on upward. In "nearest wins", the root's VELMOR_T2 stays unset because the
    // farther file is not read at all.
    const std::vector<Case> cases = {
        {"no file", {}, nullptr, "- - -"},
        {"in the working folder", {{"a/b", "VELMOR_T1=one\nVELMOR_T2=two\n"}}, nullptr, "one two -"},
        {"in a parent", {{"a", "# note\n\nVELMOR_T1=up\r\n"}}, nullptr, "up - -"},
        {"nearest wins", {{"a/b", "VELMOR_T1=near\n"}, {"", "VELMOR_T1=far\nVELMOR_T2=far\n"}}, nullptr, "near - -"},
        {"set variables are kept", {{"a/b", "VELMOR_T1=file\nVELMOR_T2=file\n"}}, "preset", "preset file -"},
        {"a bad third line stops loading",
         {{"a/b", "VELMOR_T1=one\nVELMOR_T2=two\nthis is not a setting\nVELMOR_T3=three\n"}},
         nullptr,
         "one two -"},
        {"quotes and blanks", {{"a/b", "  VELMOR_T1 = \"a b\" \nVELMOR_T2='c=d'\nVELMOR_T3=\n"}}, nullptr, "a b c=d "},
        {"an unclosed quote is a bad line", {{"a/b", "VELMOR_T1=\"open\nVELMOR_T2=x\n"}}, nullptr, "- - -"},
        {"writable by others is skipped",
         {{"a/b", "VELMOR_T1=planted\n", 0666}, {"a", "VELMOR_T2=mine\n"}},
         nullptr,
         "- mine -"},
        {"writable by the group is skipped", {{"a/b", "VELMOR_T1=planted\n", 0620}}, nullptr, "- - -"},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps one case's files out of the next.
        TempDir root;
        fs::create_directories(root / "a/b");
        for (const auto& f : c.files) {
            // An empty folder puts the file in the root itself, two levels above the working
            // folder.
            const fs::path p = root / f.folder / ".env";
            write_file(p, f.text);
            ::chmod(p.c_str(), f.mode);
        }
        EXPECT_EQ(load_in_child(root, c.preset), c.expect) << c.name;
    }
}

// A link to a /proc file that never ends (its metadata says size 0) is read
// no further than a .env file could be, and ends the search as an
// unreadable file does.
TEST(EnvFile, AnEndlessFileIsNotReadToItsEnd) {
    TempDir root;
    fs::create_directories(root / "a/b");
    write_file(root / "a/.env", "VELMOR_T2=up\n");
    ::chmod((root / "a/.env").c_str(), 0600);
    fs::create_symlink("/proc/self/pagemap", root / "a/b/.env");
    // Nothing is set: the parent's VELMOR_T2=up is never reached once the link ends the search.
    EXPECT_EQ(load_in_child(root, nullptr), "- - -");
}

TEST(EnvFile, AFileOfAnotherUserIsSkipped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    TempDir root;
    fs::create_directories(root / "a/b");
    write_file(root / "a/b/.env", "VELMOR_T1=planted\n");
    ::chmod((root / "a/b/.env").c_str(), 0644);
    // The file is readable to all (0644) yet owned by another user id, so ownership alone is what
    // makes the loader skip it.
    ASSERT_EQ(::chown((root / "a/b/.env").c_str(), 65534, 65534), 0);
    EXPECT_EQ(load_in_child(root, nullptr), "- - -");
}

}  // namespace

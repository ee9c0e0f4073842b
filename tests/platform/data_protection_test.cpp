/*
 * Checks DataProtector, which seals a text into a base64 blob under a 32-byte key file in a
 * ProtectionScope's key folder, and opens it again only under the same key, user id and machine.
 * The tests build scopes in temporary folders and plant bad or foreign entries at the key's path
 * or in the key folder's place. They then judge the blob, the file modes, standard error and the
 * recorded log lines. Restarts and racing first runs are played by the dp_helper program, spawned
 * with its own XDG_DATA_HOME so that it finds the key folder the test reads through real_scope.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <iostream>

#include "platform/data_protection.h"
#include "test_support/log_recorder.h"
#include "test_support/temp_dir.h"

extern char** environ;

namespace {

using test_support::TempDir;

using platform::DataProtector;
using platform::ProtectionScope;

// The key folder is always a velmor-launcher folder inside dir; the defaults let a test build a
// second scope that differs from the first in one field only.
ProtectionScope scope_in(const std::filesystem::path& dir, std::string machine = "machine-a", uid_t uid = 1000) {
    return ProtectionScope{dir / "velmor-launcher", std::move(machine), uid};
}

// Keeps the permission bits only, so file type and setuid, setgid and sticky bits never take part
// in a comparison; a failed stat is recorded as a test failure and gives 0.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST(DataProtection, RoundTripsAnyBytesAndMakesAPrivateKey) {
    TempDir dir;
    auto scope = scope_in(dir.path(), "m", ::getuid());
    DataProtector dp(scope);
    for (const std::string& plain :
         {std::string("K1"), std::string(), std::string("\0\xff\x01 bytes", 9), std::string(5000, 'x')}) {
        auto sealed = dp.protect(plain);
        ASSERT_TRUE(sealed.ok()) << sealed.error();
        // find of an empty string always returns 0, so for the empty text a byte that cannot
        // appear in base64 is searched for instead.
        EXPECT_EQ(sealed->find(plain.empty() ? "\x01" : plain), std::string::npos)
            << "sealed text shows the plain text";
        auto opened = dp.unprotect(*sealed);
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(*opened, plain);
    }
    EXPECT_NE(*dp.protect("same"), *dp.protect("same")) << "every seal takes a fresh nonce";
    // The first seal created the key folder and key file; both must be private to the user, and
    // the key exactly 32 bytes.
    EXPECT_EQ(mode_of(scope.key_dir), 0700u);
    EXPECT_EQ(mode_of(scope.key_dir / "user-key"), 0600u);
    EXPECT_EQ(std::filesystem::file_size(scope.key_dir / "user-key"), 32u);
}

TEST(DataProtection, RefusesAlteredAndForeignBlobs) {
    TempDir dir, other;
    DataProtector dp(scope_in(dir.path()));
    const std::string sealed = *dp.protect("session-key");

    // Base64 digits of the version byte, the nonce, the ciphertext and the tag.
    for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{20}, sealed.size() - 4}) {
        std::string altered = sealed;
        // Replacing the character with 'A', or with 'B' where it already was 'A', always changes
        // the text.
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(dp.unprotect(altered).ok()) << "changed at " << at;
    }
    // Empty input, characters outside base64, well-formed base64 far shorter than any blob, an
    // extra padding character, and a blob cut short by four digits.
    for (const std::string& bad : std::vector<std::string>{"", "not base64!", "QUJD", "QUJDRA", sealed + "=",
                                                           sealed.substr(0, sealed.size() - 4)})
        EXPECT_FALSE(dp.unprotect(bad).ok()) << bad;

    // Another folder gets a key of its own; sealing first makes sure that key exists, so the
    // refusal comes from a key mismatch and not from a missing key.
    DataProtector other_user_key(scope_in(other.path()));
    ASSERT_TRUE(other_user_key.protect("x").ok());
    EXPECT_FALSE(other_user_key.unprotect(sealed).ok());
    // The same key file, but another user id or another machine.
    EXPECT_FALSE(DataProtector(scope_in(dir.path(), "machine-a", 1001)).unprotect(sealed).ok());
    EXPECT_FALSE(DataProtector(scope_in(dir.path(), "machine-b", 1000)).unprotect(sealed).ok());
    // The unchanged scope still opens the blob, so the refusals above came from the changed fields
    // and not from a damaged key.
    EXPECT_EQ(*DataProtector(scope_in(dir.path())).unprotect(sealed), "session-key");
}

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True only if a single line holds both texts, so a warning and its path must be in the same line.
bool any_line_has(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
    for (const auto& l : lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
}

// A key that another user could have read or swapped is no secret: it is
// replaced, whether the page seals or opens next, and the warning names the
// path only.
TEST(DataProtection, AKeyOpenToOthersOrOfTheWrongSizeIsReplaced) {
    // The log recorder must be installed for the log lines to be checked.
    auto* rec = test_support::log_recorder();
    ASSERT_NE(rec, nullptr);
    const struct {
        const char* name;
        mode_t file_mode, dir_mode;
        std::size_t size;  // written over the key, 0 to keep it
        const char* warning;
    } cases[] = {
        {"file readable by others", 0644, 0700, 0, "was open to other users"},
        {"file writable by the group", 0620, 0700, 0, "was open to other users"},
        {"folder readable by others", 0600, 0755, 0, "it is now 0700"},
        {"folder writable by the group", 0600, 0730, 0, "it is now 0700"},
        {"file too short", 0600, 0700, 16, "has the wrong size"},
        {"file too long", 0600, 0700, 33, "has the wrong size"},
    };
    for (const auto& c : cases) {
        for (bool seal_next : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seal_next ? ", sealing next" : ", opening next"));
            TempDir dir;
            auto scope = scope_in(dir.path(), "m", ::getuid());
            const auto key_file = scope.key_dir / "user-key";
            const std::string sealed = *DataProtector(scope).protect("old session");
            const std::string old_key = read_bytes(key_file);
            // Overwrites the key with 16 or 33 bytes, one either side of the 32 a key must have;
            // with a size of 0 the real key stays.
            if (c.size) std::ofstream(key_file, std::ios::binary | std::ios::trunc) << std::string(c.size, 'k');
            // The modes are set after any rewrite, so the rewrite cannot reset them.
            ASSERT_EQ(::chmod(key_file.c_str(), c.file_mode), 0);
            ASSERT_EQ(::chmod(scope.key_dir.c_str(), c.dir_mode), 0);
            // Drops the lines logged while the key was first made, so only lines from the checks
            // below count.
            rec->take();
            ::testing::internal::CaptureStderr();

            DataProtector dp(scope);
            // Half the runs seal first and half open first, so a key must be replaced on whichever
            // call reaches it.
            if (seal_next) {
                auto fresh = dp.protect("new session");
                ASSERT_TRUE(fresh.ok()) << fresh.error();
                EXPECT_EQ(*dp.unprotect(*fresh), "new session");
            }
            EXPECT_FALSE(dp.unprotect(sealed).ok()) << "a blob sealed under the exposed key still opens";
            EXPECT_EQ(mode_of(key_file), 0600u);
            EXPECT_EQ(mode_of(scope.key_dir), 0700u);
            EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
            // The file now holds a new key, not the old one with its modes repaired.
            EXPECT_NE(read_bytes(key_file), old_key);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(c.warning), std::string::npos) << "standard error: " << said;
            const auto lines = rec->take();
            EXPECT_TRUE(any_line_has(lines, "WARN", c.warning)) << ::testing::PrintToString(lines);
            EXPECT_TRUE(any_line_has(lines, "WARN", scope.key_dir.string())) << "the warning names the path";
            // The old key's bytes must appear in no log line, whatever the warning says.
            for (const auto& l : lines) EXPECT_EQ(l.find(old_key), std::string::npos) << "a log line shows the key";
            EXPECT_EQ(*DataProtector(scope).unprotect(*dp.protect("kept")), "kept") << "the fresh key is stable";
        }
    }
}

// What stands at the key's path and is not the user's own file is left alone
// and refused, with the reason in the log; a FIFO does not hang the call.
TEST(DataProtection, ALinkAFifoOrAForeignFileAtTheKeyPathIsRefused) {
    auto* rec = test_support::log_recorder();
    ASSERT_NE(rec, nullptr);
    const struct {
        const char* name;
        // Puts something other than a proper key file at the key's path; spare is a valid-looking
        // 32-byte key to link to or copy.
        std::function<void(const std::filesystem::path& key_file, const std::filesystem::path& spare)> plant;
        const char* reason;
    } cases[] = {
        {"a link", [](const auto& key_file, const auto& spare) { std::filesystem::create_symlink(spare, key_file); },
         "it is a link"},
        {"a FIFO", [](const auto& key_file, const auto&) { ASSERT_EQ(::mkfifo(key_file.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a folder", [](const auto& key_file, const auto&) { std::filesystem::create_directory(key_file); },
         "it is not a regular file"},
        {"another user's file",
         [](const auto& key_file, const auto& spare) {
             std::filesystem::copy_file(spare, key_file);
             ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);
             ASSERT_EQ(::chown(key_file.c_str(), ::getuid() + 1, ::getgid()), 0);
         },
         "it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user needs root, so this case is skipped otherwise.
        if (std::string(c.name) == "another user's file" && ::geteuid() != 0) {
            std::cout << "skipped without the right to give a file away: " << c.name << "\n";
            continue;
        }
        TempDir dir;
        auto scope = scope_in(dir.path(), "m", ::getuid());
        const auto key_file = scope.key_dir / "user-key";
        const auto spare = dir.path() / "spare-key";
        std::ofstream(spare, std::ios::binary) << std::string(32, 's');
        // The spare is private and of the right size, so a link to it is refused only for being a
        // link.
        ASSERT_EQ(::chmod(spare.c_str(), 0600), 0);
        // The key folder itself is right, so only the entry at the key's path can be at fault.
        std::filesystem::create_directories(scope.key_dir);
        ::chmod(scope.key_dir.c_str(), 0700);
        c.plant(key_file, spare);
        rec->take();
        ::testing::internal::CaptureStderr();

        DataProtector dp(scope);
        auto sealed = dp.protect("x");
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(sealed.ok());
        EXPECT_NE(sealed.error().find(c.reason), std::string::npos) << sealed.error();
        // The log line names the key file's path together with the reason.
        EXPECT_TRUE(any_line_has(rec->take(), key_file.string(), c.reason));
        EXPECT_NE(said.find(sealed.error()), std::string::npos) << "standard error: " << said;
        // The link's target must not be written through the link.
        EXPECT_EQ(read_bytes(spare), std::string(32, 's')) << "the refused file was touched";
        // symlink_status does not follow a link, so the planted entry, whatever it is, must still
        // stand at the path.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(key_file)))
            << "the refused entry was removed";
    }
}

// A data folder moved to another disk leaves a link in the key folder's
// place: the folder it leads to is held to the rules of the folder itself.
TEST(DataProtection, AKeyFolderThatIsALinkIsJudgedByWhereItLeads) {
    enum class Leads { ToFolder, ToLinkToFolder, ToFile, Nowhere };
    const struct {
        const char* name;
        Leads leads;
        mode_t mode;          // of the folder it leads to
        bool someone_elses;   // that folder belongs to another user
        const char* refusal;  // nullptr: sealing works through the link
    } cases[] = {
        {"the user's own 0700 folder", Leads::ToFolder, 0700, false, nullptr},
        {"a link to the user's own 0700 folder", Leads::ToLinkToFolder, 0700, false, nullptr},
        {"the user's own folder open to others (made 0700)", Leads::ToFolder, 0755, false, nullptr},
        {"another user's folder", Leads::ToFolder, 0700, true, "is not a folder of the current user"},
        {"a file", Leads::ToFile, 0600, false, "is not a folder of the current user"},
        {"nothing", Leads::Nowhere, 0, false, "Cannot open the key folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.someone_elses && ::geteuid() != 0) {
            std::cout << "skipped without the right to give a folder away: " << c.name << "\n";
            continue;
        }
        TempDir dir;
        // The key folder is data/velmor-launcher, which becomes the link below; data itself is a
        // real folder.
        auto scope = scope_in(dir.path() / "data", "m", ::getuid());
        std::filesystem::create_directories(dir.path() / "data");
        const auto disk = dir.path() / "disk";
        // The link leads straight to disk unless a second link, hop, stands between them; for
        // Nowhere, disk is never made and the link dangles.
        auto target = disk;
        if (c.leads == Leads::ToFolder || c.leads == Leads::ToLinkToFolder) {
            std::filesystem::create_directory(disk);
            ASSERT_EQ(::chmod(disk.c_str(), c.mode), 0);
            if (c.someone_elses) {
                // Giving a folder away needs root, as checked at the top of the loop.
                ASSERT_EQ(::chown(disk.c_str(), ::getuid() + 1, ::getgid()), 0);
            }
        }
        if (c.leads == Leads::ToLinkToFolder) {
            target = dir.path() / "hop";
            std::filesystem::create_directory_symlink(disk, target);
        }
        if (c.leads == Leads::ToFile) std::ofstream(disk) << "x";
        std::filesystem::create_directory_symlink(target, scope.key_dir);
        ::testing::internal::CaptureStderr();

        auto sealed = DataProtector(scope).protect("session");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::filesystem::is_symlink(scope.key_dir)) << "the link was replaced";
        if (c.refusal) {
            ASSERT_FALSE(sealed.ok());
            EXPECT_NE(sealed.error().find(c.refusal), std::string::npos) << sealed.error();
            EXPECT_NE(said.find(sealed.error()), std::string::npos) << "standard error: " << said;
            // A refused case has nothing more to check.
            continue;
        }
        ASSERT_TRUE(sealed.ok()) << sealed.error();
        // canonical follows every link, hop included, to the folder the key really lives in.
        const auto real = std::filesystem::canonical(target);
        EXPECT_EQ(mode_of(real), 0700u);
        // Only a folder that was open to others is narrowed, and that is reported on standard
        // error.
        if (c.mode != 0700) {
            EXPECT_NE(said.find("it is now 0700"), std::string::npos) << "standard error: " << said;
        }
        EXPECT_EQ(mode_of(real / "user-key"), 0600u);
        // A later run, through the link or the folder itself, opens it.
        EXPECT_EQ(*DataProtector(scope).unprotect(*sealed), "session");
        // A scope naming the real folder directly opens the same blob, so the key was written
        // there and not beside the link.
        ProtectionScope direct = scope;
        direct.key_dir = real;
        EXPECT_EQ(*DataProtector(direct).unprotect(*sealed), "session");
    }
}

TEST(DataProtection, OpeningNeverCreatesAKey) {
    TempDir dir;
    DataProtector dp(scope_in(dir.path()));
    // Opening before any key exists fails.
    EXPECT_FALSE(dp.unprotect("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==").ok());
    // Not even the key folder is made by a failed open.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "velmor-launcher"));
}

TEST(DataProtection, ScopeFollowsTheXdgDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the pointer getenv returned.
    std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(platform::current_user_scope()->key_dir, "/srv/data/velmor-launcher");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::current_user_scope()->key_dir,
              std::filesystem::path(std::getenv("HOME")) / ".local/share/velmor-launcher");
    // Puts back the variable as it was, or removes it if it was unset.
    if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    // The scope's user id is the real user id of this process.
    EXPECT_EQ(platform::current_user_scope()->uid, ::getuid());
}

// The helper program seals or opens under the real user's scope of the
// XDG_DATA_HOME it is given: a new process stands for a restart.
struct Helper {
    // Stays -1 if the spawn fails.
    pid_t pid = -1;
    // The file the helper writes its result to.
    std::filesystem::path out;
};

Helper start_helper(const std::filesystem::path& data_home, const std::vector<std::string>& args,
                    const std::filesystem::path& out) {
    std::vector<std::string> argv_s{VELMOR_DP_HELPER};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // The output file always comes last, where the helper looks for it.
    argv_s.push_back(out.string());
    std::vector<char*> argv;
    // The pointers point into argv_s, which must outlive the spawn below.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets only these two variables; with HOME pointing nowhere, its key folder can only
    // come from data_home.
    std::vector<std::string> env_s{"XDG_DATA_HOME=" + data_home.string(), "HOME=/nonexistent"};
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    Helper h;
    h.out = out;
    EXPECT_EQ(posix_spawn(&h.pid, VELMOR_DP_HELPER, nullptr, nullptr, argv.data(), envp.data()), 0);
    return h;
}

// Waits for the helper, requires exit code 0, and returns what it wrote; a failed helper writes
// nothing.
std::string finish(const Helper& h) {
    int status = 0;
    EXPECT_EQ(::waitpid(h.pid, &status, 0), h.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper failed";
    std::ifstream in(h.out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The current user's uid and machine, with the key folder placed where a helper given this
// data_home finds it.
ProtectionScope real_scope(const std::filesystem::path& data_home) {
    ProtectionScope s = *platform::current_user_scope();
    s.key_dir = data_home / "velmor-launcher";
    return s;
}

TEST(DataProtection, ABlobSurvivesARestart) {
    TempDir dir;
    // Sealed in another process, opened in this one.
    std::string sealed = finish(start_helper(dir.path(), {"seal", "kept across runs"}, dir.path() / "a.out"));
    EXPECT_EQ(*DataProtector(real_scope(dir.path())).unprotect(sealed), "kept across runs");

    // Sealed in this process, opened in another one.
    std::string mine = *DataProtector(real_scope(dir.path())).protect("the other way");
    std::ofstream(dir.path() / "blob") << mine;
    EXPECT_EQ(finish(start_helper(dir.path(), {"open", (dir.path() / "blob").string()}, dir.path() / "b.out")),
              "the other way");
}

TEST(DataProtection, RacingFirstRunsEndWithOneKey) {
    TempDir dir;
    const auto go = dir.path() / "go";
    std::vector<Helper> helpers;
    // Each helper waits for the go file, so all eight first runs make their key at about the same
    // moment.
    for (int i = 0; i < 8; ++i)
        helpers.push_back(start_helper(dir.path(), {"seal-when", go.string(), "run " + std::to_string(i)},
                                       dir.path() / ("out" + std::to_string(i))));
    // Creating the go file lets all eight helpers go at once.
    std::ofstream(go) << "go";
    // One protector opens every blob, so all eight runs must have ended up sealing with the same
    // key.
    DataProtector dp(real_scope(dir.path()));
    for (int i = 0; i < 8; ++i) {
        auto opened = dp.unprotect(finish(helpers[i]));
        ASSERT_TRUE(opened.ok()) << "run " << i << ": " << opened.error();
        EXPECT_EQ(*opened, "run " + std::to_string(i));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "velmor-launcher"))
        names.push_back(e.path().filename().string());
    // The folder holds the key file alone.
    EXPECT_EQ(names, std::vector<std::string>{"user-key"}) << "no temporary key file is left behind";
}

}  // namespace

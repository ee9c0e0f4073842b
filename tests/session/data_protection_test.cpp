/*
 * Checks DataProtector sealing and opening under a ProtectionScope made of key folder, machine and
 * uid. The tests cover round trips, a 32-byte key file at 0600 in a 0700 folder, and refusal of
 * altered, malformed and foreign blobs. They also check that opening never creates a key and that
 * the scope follows XDG_DATA_HOME. A helper program started with posix_spawn shows that blobs
 * survive a new process and that eight racing first runs end with one key file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/data_protection.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using platform::DataProtector;
using platform::ProtectionScope;

// The defaults let each test vary only the machine or the uid against an otherwise equal scope.
ProtectionScope scope_in(const std::filesystem::path& dir, std::string machine = "machine-a", uid_t uid = 1000) {
    return ProtectionScope{dir / "velmor-launcher", std::move(machine), uid};
}

// Masking with 0777 drops the file type and the special bits.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST(DataProtection, RoundTripsAnyBytesAndMakesAPrivateKey) {
    TempDir dir;
    auto scope = scope_in(dir.path(), "m", ::getuid());
    DataProtector dp(scope);
    // The third string has its length 9 given so that its embedded NUL is kept.
    for (std::string plain : {std::string("K1"), std::string(), std::string("\0\xff\x01 bytes", 9), std::string(5000, 'x')}) {
        auto sealed = dp.protect(plain);
        ASSERT_TRUE(sealed.ok()) << sealed.error();
        // For the empty plain text, find("") would always match at 0, so "\x01" is searched
        // instead.
        EXPECT_EQ(sealed->find(plain.empty() ? "\x01" : plain), std::string::npos) << "sealed text shows the plain text";
        auto opened = dp.unprotect(*sealed);
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(*opened, plain);
    }
    EXPECT_NE(*dp.protect("same"), *dp.protect("same")) << "every seal takes a fresh nonce";
    EXPECT_EQ(mode_of(scope.key_dir), 0700u);
    EXPECT_EQ(mode_of(scope.key_dir / "user-key"), 0600u);
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(std::filesystem::file_size(scope.key_dir / "user-key"), 32u);
}

TEST(DataProtection, RefusesAlteredAndForeignBlobs) {
    TempDir dir, other;
    DataProtector dp(scope_in(dir.path()));
    const std::string sealed = *dp.protect("session-key");

    // Base64 digits of the version byte, the nonce, the ciphertext and the tag.
    for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{20}, sealed.size() - 4}) {
        std::string altered = sealed;
        // Each altered copy differs from the sealed text in one digit only.
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(dp.unprotect(altered).ok()) << "changed at " << at;
    }
    // Empty text, non-Base64 characters, short Base64, missing padding, an extra '=' and a blob
    // cut by four digits must all be refused.
    for (const std::string& bad : std::vector<std::string>{"", "not base64!", "QUJD", "QUJDRA", sealed + "=", sealed.substr(0, sealed.size() - 4)})
        EXPECT_FALSE(dp.unprotect(bad).ok()) << bad;

    DataProtector other_user_key(scope_in(other.path()));
    // Sealing first makes the key exist, so the refusal below comes from a key mismatch and not
    // from a missing key.
    ASSERT_TRUE(other_user_key.protect("x").ok());
    EXPECT_FALSE(other_user_key.unprotect(sealed).ok());
    // The same key file, but another user id or another machine.
    EXPECT_FALSE(DataProtector(scope_in(dir.path(), "machine-a", 1001)).unprotect(sealed).ok());
    EXPECT_FALSE(DataProtector(scope_in(dir.path(), "machine-b", 1000)).unprotect(sealed).ok());
    // The matching scope still opens it, so the two refusals above come from the uid and machine
    // alone.
    EXPECT_EQ(*DataProtector(scope_in(dir.path())).unprotect(sealed), "session-key");
}

TEST(DataProtection, OpeningNeverCreatesAKey) {
    TempDir dir;
    DataProtector dp(scope_in(dir.path()));
    // A well-formed blob with no key present must fail without creating the key folder.
    EXPECT_FALSE(dp.unprotect("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==").ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "velmor-launcher"));
}

TEST(DataProtection, ScopeFollowsTheXdgDataFolder) {
    // Saved so the variable can be put back after the checks below.
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(platform::current_user_scope()->key_dir, "/srv/data/velmor-launcher");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative value is ignored in favour of HOME/.local/share.
    EXPECT_EQ(platform::current_user_scope()->key_dir,
              std::filesystem::path(std::getenv("HOME")) / ".local/share/velmor-launcher");
    if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::current_user_scope()->uid, ::getuid());
}

// The helper program seals or opens under the real user's scope of the
// XDG_DATA_HOME it is given: a new process stands for a restart.
struct Helper {
    // -1 until posix_spawn fills it in.
    pid_t pid = -1;
    std::filesystem::path out;
};

// argv is the helper path, the given args, then the output path. The environment holds only
// XDG_DATA_HOME and HOME=/nonexistent, so the key folder can come only from XDG_DATA_HOME. The
// char pointers point into argv_s and env_s, which live until posix_spawn returns.
Helper start_helper(const std::filesystem::path& data_home, const std::vector<std::string>& args,
                    const std::filesystem::path& out) {
    std::vector<std::string> argv_s{VELMOR_DP_HELPER};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back(out.string());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s{"XDG_DATA_HOME=" + data_home.string(), "HOME=/nonexistent"};
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    Helper h;
    h.out = out;
    EXPECT_EQ(posix_spawn(&h.pid, VELMOR_DP_HELPER, nullptr, nullptr, argv.data(), envp.data()), 0);
    return h;
}

// Waits for the helper, expects exit status 0, and returns the whole output file.
std::string finish(const Helper& h) {
    int status = 0;
    EXPECT_EQ(::waitpid(h.pid, &status, 0), h.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper failed";
    std::ifstream in(h.out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the current user's machine and uid but puts the key folder under data_home, matching what
// the helper uses.
ProtectionScope real_scope(const std::filesystem::path& data_home) {
    ProtectionScope s = *platform::current_user_scope();
    s.key_dir = data_home / "velmor-launcher";
    return s;
}

TEST(DataProtection, ABlobSurvivesARestart) {
    TempDir dir;
    // Sealed in another process and opened here, and then the other way round.
    std::string sealed = finish(start_helper(dir.path(), {"seal", "kept across runs"}, dir.path() / "a.out"));
    EXPECT_EQ(*DataProtector(real_scope(dir.path())).unprotect(sealed), "kept across runs");

    std::string mine = *DataProtector(real_scope(dir.path())).protect("the other way");
    std::ofstream(dir.path() / "blob") << mine;
    EXPECT_EQ(finish(start_helper(dir.path(), {"open", (dir.path() / "blob").string()}, dir.path() / "b.out")),
              "the other way");
}

// The eight helpers wait for the go file, so creating it makes them race to create the first key.
// Every blob opening with the one key left, and only user-key remaining, shows the race ended with
// one key.
TEST(DataProtection, RacingFirstRunsEndWithOneKey) {
    TempDir dir;
    const auto go = dir.path() / "go";
    std::vector<Helper> helpers;
    for (int i = 0; i < 8; ++i)
        helpers.push_back(start_helper(dir.path(), {"seal-when", go.string(), "run " + std::to_string(i)},
                                       dir.path() / ("out" + std::to_string(i))));
    // Written only after all eight have started.
    std::ofstream(go) << "go";
    DataProtector dp(real_scope(dir.path()));
    for (int i = 0; i < 8; ++i) {
        auto opened = dp.unprotect(finish(helpers[i]));
        ASSERT_TRUE(opened.ok()) << "run " << i << ": " << opened.error();
        EXPECT_EQ(*opened, "run " + std::to_string(i));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "velmor-launcher"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"user-key"}) << "no temporary key file is left behind";
}

}  // namespace

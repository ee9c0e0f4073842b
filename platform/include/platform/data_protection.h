#pragma once
// Per-user data protection: seals bytes so that only the same user on the
// same machine can open them again, also after a restart.
//
// A blob is Base64 text (standard alphabet, padded) of
//   version (1 byte) | nonce (12 bytes) | ciphertext | tag (16 bytes),
// AES-256-GCM under the user's 32-byte key, with the machine id and the user
// id bound in as associated data. The key lives in a 0600 file inside a 0700
// folder of the user's data directory and is created race-free on the first
// seal.
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "core/result.h"

namespace platform {

// Whose key, and what a blob is bound to.
struct ProtectionScope {
    std::filesystem::path key_dir;  // holds the key file
    std::string machine_id;
    uid_t uid = 0;
};

// The scope of the user running this process: $XDG_DATA_HOME/velmor-launcher
// (default ~/.local/share/velmor-launcher), /etc/machine-id, getuid().
core::Result<ProtectionScope> current_user_scope();

// Owns the key once loaded, so only the first use touches the disk.
// Thread-safe.
class DataProtector {
public:
    explicit DataProtector(core::Result<ProtectionScope> scope);
    ~DataProtector();
    DataProtector(const DataProtector&) = delete;
    DataProtector& operator=(const DataProtector&) = delete;

    // Seals `plain`; creates the user's key when there is none yet.
    core::Result<std::string> protect(std::string_view plain);
    // Opens a blob made by protect() under the same scope.
    core::Result<std::string> unprotect(std::string_view blob);

    static constexpr std::string_view kKeyFileName = "user-key";

private:
    using Key = std::array<unsigned char, 32>;
    // The cached key; loads it (and creates it when `create`) on first use.
    core::Result<const Key*> key(bool create);

    core::Result<ProtectionScope> scope_;
    std::mutex mu_;
    std::optional<Key> key_;
};

}  // namespace platform

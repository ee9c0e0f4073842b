#include "gamefiles/file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "core/file_reader.h"
#include "core/unique_fd.h"
#include "gamefiles/folder_walk.h"

namespace velmor::gamefiles {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

namespace {

// Fetched once: looking the algorithm up by name for every digest goes
// through the library's shared provider tables, which many workers hashing
// small files at once contend for.
const EVP_MD* sha256_method() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md ? md : EVP_sha256();
}

}  // namespace

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { EVP_DigestInit_ex2(impl_->ctx, sha256_method(), nullptr); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(impl_->ctx, data, size); }

std::string Sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(len * 2, '0');
    for (unsigned int i = 0; i < len; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xf];
    }
    return out;
}

namespace {

// Large enough that the digest, not the system calls, sets the pace.
constexpr std::size_t kReadBuffer = 256 * 1024;

}  // namespace

int open_regular_file(int dirfd, const char* path, bool in_folder, struct stat* out) {
    const int fd = in_folder ? open_in_folder(dirfd, path, core::kReadFlags) : ::openat(dirfd, path, core::kReadFlags);
    core::OpenedFile file = core::inspect_opened(fd);
    if (!file) {
        errno = file.failure.error;
        return -1;
    }
    if (out) *out = file.st;
    return file.fd.release();
}

core::Result<std::string> hash_descriptor(int fd) {
    thread_local std::vector<char> buffer(kReadBuffer);
    Sha256 digest;
    bool first = true;
    const int e = core::read_pieces(fd, buffer.data(), buffer.size(), [&](std::string_view piece) {
        // Only a file larger than one buffer gains from a wider read-ahead;
        // for the many small ones it would be one more system call each.
        if (first && piece.size() == buffer.size()) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        first = false;
        digest.update(piece.data(), piece.size());
    });
    if (e != 0) return core::err(std::string("Failed to read file: ") + std::strerror(e));
    return digest.hex_digest();
}

core::Result<std::string> calculate_file_hash(const std::filesystem::path& path) {
    core::UniqueFd f{open_regular_file(AT_FDCWD, path.c_str(), false)};
    if (!f) {
        const char* why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return core::err(std::string("Failed to open file: ") + why);
    }
    return hash_descriptor(f.get());
}

}  // namespace velmor::gamefiles

/*
 * Seals and opens per-user blobs with AES-256-GCM. protect() gets or creates the key through
 * key(), writes a version byte and a random nonce, then encrypts under associated data naming the
 * machine and uid. It appends the tag and Base64-encodes the result. unprotect() checks the text,
 * size and version before asking for the key, never creates one, and reverses those steps. The key
 * is cached under mu_ after the first load and wiped on destruction.
 */
#include "platform/data_protection.h"

#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "data_protection_key.h"

namespace platform {

namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Bytes = std::vector<unsigned char>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Binds a blob to its format version, the machine and the user.
std::string associated_data(const ProtectionScope& scope) {
    // The NUL keeps fields apart: machine "12" with uid 3 and machine "1" with uid 23 give
    // different data.
    std::string ad = "velmor-launcher data protection";
    ad.push_back('\0');
    ad.push_back(static_cast<char>(kVersion));
    ad += scope.machine_id;
    ad.push_back('\0');
    ad += std::to_string(scope.uid);
    return ad;
}

std::string to_base64(const Bytes& bytes) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes; 29 bytes give 40 + 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool is_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict: padded standard alphabet only (EVP_DecodeBlock alone would accept
// white space and hide the padding).
std::optional<Bytes> from_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    for (std::size_t i = 0; i < text.size() - pad; ++i)
        if (!is_base64_char(text[i])) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes, so they are dropped: "AAA=" decodes to 3 bytes
    // and keeps 2.
    if (n < 0 || static_cast<std::size_t>(n) < pad) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

}  // namespace

DataProtector::DataProtector(core::Result<ProtectionScope> scope) : scope_(std::move(scope)) {}

DataProtector::~DataProtector() {
    if (key_) OPENSSL_cleanse(key_->data(), key_->size());
}

core::Result<const DataProtector::Key*> DataProtector::key(bool create) {
    std::lock_guard lk(mu_);
    // The key is never reset, so the pointer stays valid for the object's life.
    if (key_) return &*key_;
    if (!scope_) return core::err(scope_.error());
    auto loaded = detail::load_key(scope_->key_dir, create);
    if (!loaded) return core::err(loaded.error());
    key_ = *loaded;
    // The loaded copy is wiped, so the key is held only in key_.
    OPENSSL_cleanse(loaded->data(), loaded->size());
    return &*key_;
}

core::Result<std::string> DataProtector::protect(std::string_view plain) {
    auto k = key(true);
    if (!k) return core::err(k.error());
    // key() succeeds only when scope_ holds a value, so dereferencing it is valid here.
    const std::string ad = associated_data(*scope_);

    // GCM adds no padding, so the ciphertext is as long as the plaintext: "abc" gives 1 + 12 + 3 +
    // 16 = 32 bytes.
    Bytes blob(1 + kNonceSize + plain.size() + kTagSize);
    blob[0] = kVersion;
    unsigned char* nonce = blob.data() + 1;
    unsigned char* cipher = nonce + kNonceSize;
    unsigned char* tag = cipher + plain.size();
    // A fresh nonce for each seal, since GCM must never reuse one under the same key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return core::err("Cannot make a random nonce");

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, (*k)->data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                                static_cast<int>(ad.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) return core::err("Cannot seal the data");
    return to_base64(blob);
}

core::Result<std::string> DataProtector::unprotect(std::string_view text) {
    auto blob = from_base64(text);
    if (!blob) return core::err("The sealed data is not Base64 text");
    // 29 bytes is the shortest blob protect() makes, from an empty plaintext.
    if (blob->size() < 1 + kNonceSize + kTagSize) return core::err("The sealed data is too short");
    if ((*blob)[0] != kVersion) return core::err("The sealed data has an unknown format version");
    auto k = key(false);
    if (!k) return core::err(k.error());
    const std::string ad = associated_data(*scope_);

    const unsigned char* nonce = blob->data() + 1;
    const unsigned char* cipher = nonce + kNonceSize;
    const std::size_t cipher_size = blob->size() - 1 - kNonceSize - kTagSize;
    unsigned char* tag = blob->data() + blob->size() - kTagSize;
    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The tag is set before DecryptFinal, where a wrong key, machine, user or altered byte makes
    // verification fail.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, (*k)->data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                                static_cast<int>(ad.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, cipher, static_cast<int>(cipher_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    // Plaintext written before the tag check failed is wiped, not returned.
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return core::err("The sealed data was made for another user or machine, or was altered");
    }
    return plain;
}

}  // namespace platform

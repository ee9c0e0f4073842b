/*
 * Makes a throwaway PKI in the test's own folder: two self-signed authorities, then four server
 * leaves (good, expired, wrong name, signed by the stranger authority), each written as a PEM
 * certificate and key. `issue` builds and signs one certificate from a `Profile`, `add_extension`
 * attaches its v3 extensions, and `write_pem` stores the result. Any failure stops the constructor
 * and leaves the reason in `error_`.
 */
#include "test_support/test_ca.h"

#include <cstdio>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace test_support {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kDay = 24 * 60 * 60;

// A key and its certificate; both null when issuing failed, so callers test `cert`.
struct Issued {
    Key key{nullptr, EVP_PKEY_free};
    Cert cert{nullptr, X509_free};
};

// What a certificate says about itself; times are seconds from now.
struct Profile {
    const char* common_name;
    const char* alt_names;  // null for an authority
    long not_before, not_after;
    long serial;
};

// `issuer` fills the context for extensions that look at the signer, such as the authority key
// identifier taken from the issuer's subject key identifier.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// Signed by `issuer`, or by itself when there is none.
Issued issue(const Profile& p, const Issued* issuer) {
    // Every certificate gets its own fresh P-256 key; the `{}` returns give back null handles.
    Issued out;
    out.key.reset(EVP_EC_gen("P-256"));
    out.cert.reset(X509_new());
    if (!out.key || !out.cert) return {};
    X509* x = out.cert.get();
    // A self-signed certificate names itself as issuer and signs with its own key.
    X509* signer = issuer ? issuer->cert.get() : x;
    // Version value 2 means X.509 v3, which extensions need; the times are offsets from now, so
    // -kDay backdates the start by a day.
    bool ok = X509_set_version(x, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(x), p.serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(x), p.not_before) &&
              X509_gmtime_adj(X509_getm_notAfter(x), p.not_after) &&
              X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(p.common_name), -1, -1, 0) == 1 &&
              X509_set_issuer_name(x, X509_get_subject_name(signer)) == 1 && X509_set_pubkey(x, out.key.get()) == 1 &&
              add_extension(x, signer, NID_subject_key_identifier, "hash");
    // Leaves are for servers only; authorities may sign certificates and CRLs.
    if (p.alt_names)
        ok = ok && add_extension(x, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             add_extension(x, signer, NID_key_usage, "critical,digitalSignature") &&
             add_extension(x, signer, NID_ext_key_usage, "serverAuth") &&
             add_extension(x, signer, NID_subject_alt_name, p.alt_names) &&
             add_extension(x, signer, NID_authority_key_identifier, "keyid:always");
    else
        ok = ok && add_extension(x, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             add_extension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    EVP_PKEY* signing_key = issuer ? issuer->key.get() : out.key.get();
    if (!ok || X509_sign(x, signing_key, EVP_sha256()) <= 0) return {};
    return out;
}

// Writes `cert` when given, else `key`; a failed close fails the write too.
bool write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    BIO* bio = BIO_new_file(path.c_str(), "w");
    if (!bio) return false;
    const bool ok = cert ? PEM_write_bio_X509(bio, cert) == 1
                         : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return BIO_free(bio) == 1 && ok;
}

std::string openssl_error(const char* what) {
    char text[256] = {};
    // Takes the oldest error queued on this thread by OpenSSL.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::string(what) + ": " + text;
}

}  // namespace

TestCa::TestCa() {
    const char* kLocal = "IP:127.0.0.1,DNS:localhost";
    // The stranger signs only the untrusted leaf, so a client trusting `ca` rejects that leaf yet
    // still sees a sound chain.
    const Issued ca = issue({"Velmor test authority", nullptr, -kDay, 30 * kDay, 1}, nullptr);
    const Issued stranger = issue({"Velmor stranger authority", nullptr, -kDay, 30 * kDay, 2}, nullptr);
    if (!ca.cert || !stranger.cert) {
        error_ = openssl_error("cannot make the authorities");
        return;
    }
    // The expired leaf ran from three days ago to one day ago; the wrong-name leaf names only
    // elsewhere.invalid, not 127.0.0.1.
    struct Leaf {
        CertFiles* files;
        const char* name;
        Profile profile;
        const Issued* issuer;
    } leaves[] = {
        {&server_, "server", {"127.0.0.1", kLocal, -kDay, 30 * kDay, 10}, &ca},
        {&expired_, "expired", {"127.0.0.1", kLocal, -3 * kDay, -kDay, 11}, &ca},
        {&wrong_name_, "wrong-name", {"elsewhere.invalid", "DNS:elsewhere.invalid", -kDay, 30 * kDay, 12}, &ca},
        {&untrusted_, "untrusted", {"127.0.0.1", kLocal, -kDay, 30 * kDay, 13}, &stranger},
    };
    ca_file_ = dir_ / "ca.pem";
    ca_dir_ = dir_ / "ca-dir";
    std::filesystem::create_directories(ca_dir_);
    char hashed[32];
    // Names the copy `<subject hash>.0`, the name OpenSSL looks up in a hashed CA directory, so
    // `ca_dir_` works as a CA path as well as `ca_file_`.
    std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(ca.cert.get()));
    if (!write_pem(ca_file_, ca.cert.get(), nullptr) || !write_pem(ca_dir_ / hashed, ca.cert.get(), nullptr)) {
        error_ = "cannot write the authority's certificate under " + dir_.path().string();
        return;
    }
    for (const Leaf& leaf : leaves) {
        const Issued made = issue(leaf.profile, leaf.issuer);
        if (!made.cert) {
            error_ = openssl_error(leaf.name);
            return;
        }
        leaf.files->cert = dir_ / (std::string(leaf.name) + ".pem");
        leaf.files->key = dir_ / (std::string(leaf.name) + ".key");
        if (!write_pem(leaf.files->cert, made.cert.get(), nullptr) ||
            !write_pem(leaf.files->key, nullptr, made.key.get())) {
            error_ = std::string("cannot write the certificate ") + leaf.name;
            return;
        }
    }
}

}  // namespace test_support

#pragma once
// A certificate authority made when the test runs, with the server
// certificates that TLS tests need from it and from a stranger. Nothing of it
// lives in the tree: the keys are new on every run and are kept in a
// temporary folder that goes with the object.
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {

// A server's certificate and its key, as PEM files nginx can load.
struct CertFiles {
    std::filesystem::path cert, key;
};

struct NamedCert {
    const char* name;
    CertFiles files;
};

class TestCa {
public:
    TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The authority's certificate alone, for SSL_CERT_FILE.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // A folder holding it under its subject hash, for SSL_CERT_DIR.
    const std::filesystem::path& ca_dir() const { return ca_dir_; }

    // For 127.0.0.1 and localhost, valid now.
    const CertFiles& server() const { return server_; }
    // For the same names, but it ran out yesterday.
    const CertFiles& expired() const { return expired_; }
    // Valid now, but for another host only.
    const CertFiles& wrong_name() const { return wrong_name_; }
    // For 127.0.0.1 and localhost, valid now, from an authority nobody trusts.
    const CertFiles& untrusted() const { return untrusted_; }
    // The three above that every client must refuse, named for messages.
    std::vector<NamedCert> refused() const {
        return {{"expired", expired_}, {"wrong name", wrong_name_}, {"untrusted", untrusted_}};
    }

private:
    TempDir dir_;
    std::string error_;
    std::filesystem::path ca_file_, ca_dir_;
    CertFiles server_, expired_, wrong_name_, untrusted_;
};

}  // namespace test_support

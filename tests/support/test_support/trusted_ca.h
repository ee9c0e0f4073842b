#pragma once
// A test authority that the HTTP layer trusts, through SSL_CERT_FILE as any
// OpenSSL program would, for as long as the object lives; SSL_CERT_DIR is
// cleared meanwhile, so that nothing else is trusted but the system's store.
#include "test_support/scoped_env.h"
#include "test_support/test_ca.h"

namespace test_support {

struct TrustedCa {
    TrustedCa() {
        env.set("SSL_CERT_FILE", ca.ca_file().string());
        env.unset("SSL_CERT_DIR");
    }
    TestCa ca;
    ScopedEnv env;
};

}  // namespace test_support

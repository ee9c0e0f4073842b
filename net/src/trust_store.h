#pragma once
// Which certificate authorities a request trusts.
#include <curl/curl.h>

namespace velmor::net {

// As OpenSSL's programs do: the file that SSL_CERT_FILE names and the
// folders that SSL_CERT_DIR names (colon-separated) take the place of the
// system's own, each on its own; unset or empty, the system's store stays.
// Verification itself stays on whatever they say. False when curl refuses.
bool use_trust_store(CURL* curl);

}  // namespace velmor::net

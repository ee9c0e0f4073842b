#include "trust_store.h"

#include <cstdlib>

namespace velmor::net {

namespace {

const char* named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
}

}  // namespace

bool use_trust_store(CURL* c) {
    bool ok = true;
    // The same store for an https proxy as for the server behind it.
    if (const char* file = named("SSL_CERT_FILE"))
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, file) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, file) == CURLE_OK;
    if (const char* dir = named("SSL_CERT_DIR"))
        ok = ok && curl_easy_setopt(c, CURLOPT_CAPATH, dir) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROXY_CAPATH, dir) == CURLE_OK;
    return ok;
}

}  // namespace velmor::net

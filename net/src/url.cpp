/*
 * Parses URLs with curl's URL API. Each function makes its own CURLU handle, frees it on every
 * path, and gives nullopt when allocation, parsing or extraction fails.
 */
#include "net/url.h"

#include <cctype>
#include <utility>

#include <curl/curl.h>

namespace velmor::net {

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    // Without CURLU_NON_SUPPORT_SCHEME, a URL whose scheme curl does not support fails here and
    // gives no origin.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        Origin o;
        bool ok = true;
        for (auto [part, dest] :
             {std::pair{CURLUPART_SCHEME, &o.scheme}, {CURLUPART_HOST, &o.host}, {CURLUPART_PORT, &o.port}}) {
            char* text = nullptr;
            if (curl_url_get(u, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
                ok = false;
                break;
            }
            *dest = text;
            curl_free(text);
        }
        if (ok) {
            // Hosts that differ only in letter case give the same text.
            for (auto& c : o.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out = o;
        }
    }
    curl_url_cleanup(u);
    return out;
}

std::optional<std::string> scheme_of(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    char* text = nullptr;
    // CURLU_NON_SUPPORT_SCHEME lets any scheme through, so unknown ones can still be read and
    // compared.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &text, 0) == CURLUE_OK) {
        out = text;
        for (auto& c : *out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        curl_free(text);
    }
    curl_url_cleanup(u);
    return out;
}

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        out = text;
        curl_free(text);
    }
    curl_url_cleanup(u);
    return out;
}

std::optional<std::string> refused_redirect(const std::string& first, const std::string& to) {
    // Only a redirect from https is judged. A target that is not https, or whose scheme cannot be
    // read, is refused; the message then names its scheme, or "another scheme".
    if (scheme_of(first) != "https") return std::nullopt;
    const auto scheme = scheme_of(to);
    if (scheme == "https") return std::nullopt;
    return "refused to follow a redirect from https to " + scheme.value_or("another scheme") + ": " + to;
}

}  // namespace velmor::net

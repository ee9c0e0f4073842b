#include "net/url.h"

#include <cctype>
#include <utility>

#include <curl/curl.h>

namespace velmor::net {

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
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
            for (auto& c : o.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out = o;
        }
    }
    curl_url_cleanup(u);
    return out;
}

}  // namespace velmor::net

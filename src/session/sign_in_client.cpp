#include "session/sign_in_client.h"

#include <cstring>

#include <curl/curl.h>
#include <openssl/crypto.h>

namespace velmor::session {

using Clock = std::chrono::steady_clock;

struct SignInClient::Handle {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    std::chrono::milliseconds stall_limit{};
    // The stall watch: curl's own low-speed limit averages over seconds, so
    // the burst of a posted form would hide a site that then says nothing.
    Clock::time_point last_activity;
    curl_off_t last_sent = 0;
    bool stalled = false;
    std::string* body = nullptr;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

namespace {

using Handle = SignInClient::Handle;

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* h = static_cast<Handle*>(user);
    h->last_activity = Clock::now();
    h->body->append(data, size * n);
    return size * n;
}

std::size_t on_header(char*, std::size_t size, std::size_t n, void* user) {
    static_cast<Handle*>(user)->last_activity = Clock::now();
    return size * n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* h = static_cast<Handle*>(user);
    auto now = Clock::now();
    if (sent != h->last_sent) {
        h->last_sent = sent;
        h->last_activity = now;
    }
    if (now - h->last_activity <= h->stall_limit) return 0;
    h->stalled = true;
    return 1;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        Origin o;
        bool ok = true;
        for (auto [part, dest] : {std::pair{CURLUPART_SCHEME, &o.scheme}, {CURLUPART_HOST, &o.host},
                                  {CURLUPART_PORT, &o.port}}) {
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

}  // namespace

SignInClient::SignInClient(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
SignInClient::SignInClient(SignInClient&&) noexcept = default;
SignInClient& SignInClient::operator=(SignInClient&&) noexcept = default;
SignInClient::~SignInClient() = default;

core::Result<SignInClient> SignInClient::make(const HttpLimits& limits) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return core::err(std::string("error building the HTTP client: ") + curl_easy_strerror(global));
    auto h = std::make_unique<Handle>();
    h->curl = curl_easy_init();
    if (!h->curl) return core::err("error building the HTTP client: cannot create a curl handle");
    CURL* c = h->curl;
    bool ok = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h->error) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_COOKIEFILE, "") == CURLE_OK &&  // cookie engine, in memory only
              curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&  // followed below
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())) ==
                  CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, h.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERDATA, h.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFODATA, h.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    h->stall_limit = limits.stall_limit;
    if (!ok) return core::err(std::string("error building the HTTP client: ") + h->error);
    return SignInClient(std::move(h));
}

core::Result<HttpAnswer> SignInClient::get(const std::string& url) {
    curl_easy_setopt(h_->curl, CURLOPT_HTTPGET, 1L);
    return perform(url, nullptr);
}

core::Result<HttpAnswer> SignInClient::post_form(const std::string& url, std::string body) {
    auto answer = perform(url, &body);
    OPENSSL_cleanse(body.data(), body.size());
    return answer;
}

// Redirects are followed here rather than by curl so that a 307/308 carrying
// the form (and with it the password) never goes to another origin. 301, 302
// and 303 continue as a GET without body.
core::Result<HttpAnswer> SignInClient::perform(const std::string& first_url, const std::string* body) {
    CURL* c = h_->curl;
    std::string url = first_url;
    for (int redirects = 0;; ++redirects) {
        if (body) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());  // content type: form-urlencoded
        }
        HttpAnswer answer;
        h_->error[0] = '\0';
        h_->body = &answer.body;
        h_->last_activity = Clock::now();
        h_->last_sent = 0;
        h_->stalled = false;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        CURLcode rc = curl_easy_perform(c);
        h_->body = nullptr;
        if (rc != CURLE_OK) {
            std::string why = h_->stalled ? "operation timed out: nothing received for " +
                                                std::to_string(h_->stall_limit.count()) + " ms"
                              : h_->error[0] ? std::string(h_->error)
                                             : std::string(curl_easy_strerror(rc));
            return core::err("error sending request for url (" + url + "): " + why);
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
        if (const char* ct = nullptr; curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
            answer.content_type = ct;
        const char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (!is_redirect(answer.status) || !location) return answer;
        std::string next = location;
        if (answer.status == 307 || answer.status == 308) {
            if (body) {
                auto from = origin_of(url), to = origin_of(next);
                if (!from || !to || *from != *to) return answer;
            }
        } else if (body) {
            body = nullptr;
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        if (redirects + 1 > kMaxRedirects)
            return core::err("error following redirect for url (" + url + "): Maximum (" +
                             std::to_string(kMaxRedirects) + ") redirects followed");
        url = std::move(next);
    }
}

}  // namespace velmor::session

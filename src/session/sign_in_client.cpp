#include "session/sign_in_client.h"

#include <openssl/crypto.h>

#include "net/url.h"

namespace velmor::session {

namespace {

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Keeps the body only of a final 2xx answer that the caller reads; the body
// of a redirect, of an answer whose status fails the step, and of the post
// goes nowhere as it comes, and no further than the cap.
class WantedBody : public net::Sink {
public:
    WantedBody(bool wanted, std::uint64_t cap) : wanted_(wanted), kept_(cap), dropped_(cap) {}
    bool head(const net::Head& head) override {
        keep_ = wanted_ && head.status >= 200 && head.status <= 299;
        return keep_ ? kept_.head(head) : dropped_.head(head);
    }
    bool body(const char* data, std::size_t size) override {
        return keep_ ? kept_.body(data, size) : dropped_.body(data, size);
    }
    std::optional<std::string> refusal() const override { return kept_.refusal(); }
    bool had_enough() const override { return dropped_.had_enough(); }
    std::string take() { return keep_ ? std::move(kept_.text()) : std::string(); }

private:
    bool wanted_;
    bool keep_ = false;
    net::MemorySink kept_;
    net::DiscardSink dropped_;
};

}  // namespace

HttpLimits sign_in_limits() {
    HttpLimits limits;
    limits.kept_bytes = std::uint64_t{1} << 20;
    return limits;
}

core::Result<SignInClient> SignInClient::make(const HttpLimits& limits) {
    auto client = net::Client::make({.cookies = true});
    if (!client) return core::err("error building the HTTP client: " + client.error());
    return SignInClient(std::move(*client), limits);
}

core::Result<HttpAnswer> SignInClient::get(const std::string& url) { return perform(url, nullptr, true); }

core::Result<HttpAnswer> SignInClient::post_form(const std::string& url, std::string body) {
    auto answer = perform(url, &body, false);
    OPENSSL_cleanse(body.data(), body.size());
    return answer;
}

// Redirects are followed here rather than by the HTTP library so that a 307/308 carrying
// the form (and with it the password) never goes to another origin. 301, 302
// and 303 continue as a GET without body.
core::Result<HttpAnswer> SignInClient::perform(const std::string& first_url, const std::string* body, bool keep_body) {
    net::Request request;
    request.redirects = net::Redirects::Manual;
    request.user_agent = kUserAgent;
    request.accept_encoding = "gzip";
    request.limits = limits_;
    request.url = first_url;
    for (int redirects = 0;; ++redirects) {
        request.method = body ? "POST" : "GET";
        request.body = body ? std::string_view(*body) : std::string_view();
        WantedBody sink(keep_body, limits_.kept_bytes);
        auto answer = client_.perform(request, sink);
        if (!answer) return core::err("error sending request for url (" + request.url + "): " + answer.error());
        answer->body = sink.take();
        if (!is_redirect(answer->status) || answer->location.empty()) return answer;
        std::string next = answer->location;
        if (answer->status == 307 || answer->status == 308) {
            if (body) {
                auto from = net::origin_of(request.url), to = net::origin_of(next);
                if (!from || !to || *from != *to) return answer;
            }
        } else {
            body = nullptr;
        }
        if (redirects + 1 > kMaxRedirects)
            return core::err("error following redirect for url (" + request.url + "): Maximum (" +
                             std::to_string(kMaxRedirects) + ") redirects followed");
        // The session cookie and the one-time pass stay off plain paths.
        if (auto refusal = net::refused_redirect(first_url, next))
            return core::err("error following redirect for url (" + request.url + "): " + *refusal);
        request.url = std::move(next);
    }
}

}  // namespace velmor::session

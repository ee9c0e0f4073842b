#include "net/client.h"

#include <curl/curl.h>

#include "connection_share.h"
#include "head_tracker.h"
#include "trust_store.h"

namespace velmor::net {

using Clock = std::chrono::steady_clock;

namespace {

// One transfer's state, shared with curl's callbacks.
struct Transfer {
    explicit Transfer(Sink& sink) : sink(sink) {}
    Sink& sink;
    HeadTracker head;
    bool stopped_at_head = false;
    CURL* curl = nullptr;
    std::chrono::milliseconds stall_limit{};
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_sent = 0;
    bool stalled = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.last_activity = Clock::now();
    if (!t.head.feed(std::string_view(data, size * n))) return size * n;
    Head head{t.head.status, std::nullopt};
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.content_length = static_cast<std::uint64_t>(length);
    if (t.sink.head(head)) return size * n;
    t.stopped_at_head = true;
    return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.last_activity = Clock::now();
    return t.sink.body(data, size * n) ? size * n : 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto& t = *static_cast<Transfer*>(user);
    auto now = Clock::now();
    if (sent != t.last_sent) {
        t.last_sent = sent;
        t.last_activity = now;
    }
    if (now - t.last_activity <= t.stall_limit) return 0;
    t.stalled = true;
    return 1;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
};

bool configure(CURL* c, const Request& r, Transfer& t, HeaderList& headers, bool cookies, char* error) {
    const Limits& l = r.limits;
    bool ok = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_URL, r.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK && use_trust_store(c) &&
              curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
    if (r.redirects == Redirects::Follow)
        ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_MAXREDIRS, 9L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (r.method == "POST")
        ok = ok &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
    if (cookies) ok = ok && curl_easy_setopt(c, CURLOPT_COOKIEFILE, "") == CURLE_OK;
    if (!r.user_agent.empty()) ok = ok && curl_easy_setopt(c, CURLOPT_USERAGENT, r.user_agent.c_str()) == CURLE_OK;
    if (!r.accept_encoding.empty())
        ok = ok && curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING,
                                    r.accept_encoding == "*" ? "" : r.accept_encoding.c_str()) == CURLE_OK;
    if (!r.use_proxy)
        ok = ok && curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOPROXY, "*") == CURLE_OK;
    if (r.buffer_size) ok = ok && curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(r.buffer_size)) == CURLE_OK;
    if (r.connections && r.connections->share())
        ok = ok && curl_easy_setopt(c, CURLOPT_SHARE, r.connections->share()->handle) == CURLE_OK;
    if (l.connect_timeout.count())
        ok = ok &&
             curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(l.connect_timeout.count())) == CURLE_OK;
    if (l.total.count())
        ok = ok && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(l.total.count())) == CURLE_OK;
    if (l.stall_limit.count() && l.stall_averaged) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(l.stall_limit);
        ok = ok && curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(seconds.count())) == CURLE_OK;
    } else if (l.stall_limit.count()) {
        ok = ok && curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    }
    for (const auto& h : r.headers) {
        curl_slist* next = curl_slist_append(headers.list, h.c_str());
        if (!next) return false;
        headers.list = next;
    }
    if (headers.list) ok = ok && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK;
    return ok;
}

}  // namespace

struct Client::Handle {
    CURL* curl = nullptr;
    bool cookies = false;
    char error[CURL_ERROR_SIZE] = {};
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

Client::Client(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

core::Result<Client> Client::make(Options options) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return core::err(curl_easy_strerror(global));
    auto h = std::make_unique<Handle>();
    h->curl = curl_easy_init();
    if (!h->curl) return core::err("cannot create a curl handle");
    h->cookies = options.cookies;
    return Client(std::move(h));
}

core::Result<Answer> Client::perform(const Request& request, Sink& sink) {
    CURL* c = h_->curl;
    // Keeps the connections and the cookies, drops the last request's options.
    curl_easy_reset(c);
    h_->error[0] = '\0';
    Transfer t{sink};
    t.curl = c;
    t.head.redirects_followed = request.redirects == Redirects::Follow;
    t.stall_limit = request.limits.stall_limit;
    HeaderList headers;
    if (!configure(c, request, t, headers, h_->cookies, h_->error))
        return core::err(h_->error[0] ? std::string(h_->error) : std::string("cannot set up the request"));
    const CURLcode rc = curl_easy_perform(c);
    Answer answer;
    if (t.stopped_at_head) {
        answer.status = t.head.status;
        answer.stopped_at_head = true;
        return answer;
    }
    if (rc != CURLE_OK) {
        if (t.stalled)
            return core::err("operation timed out: nothing received for " + std::to_string(t.stall_limit.count()) +
                             " ms");
        return core::err(h_->error[0] ? std::string(h_->error) : std::string(curl_easy_strerror(rc)));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (const char* ct = nullptr; curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        answer.content_type = ct;
    if (const char* to = nullptr; curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &to) == CURLE_OK && to)
        answer.location = to;
    return answer;
}

core::Result<Answer> Client::fetch(const Request& request) {
    MemorySink sink;
    auto answer = perform(request, sink);
    if (answer) answer->body = std::move(sink.text());
    return answer;
}

namespace {

template <typename Run>
core::Result<Answer> once(Run run) {
    auto client = Client::make();
    if (!client) return core::err("failed to create the HTTP client");
    return run(*client);
}

}  // namespace

core::Result<Answer> perform_once(const Request& request, Sink& sink) {
    return once([&](Client& c) { return c.perform(request, sink); });
}

core::Result<Answer> fetch_once(const Request& request) {
    return once([&](Client& c) { return c.fetch(request); });
}

}  // namespace velmor::net

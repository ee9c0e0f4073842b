/*
 * Runs HTTP requests on a reusable curl easy handle, turning a Request into curl options and
 * feeding the answer to a Sink. perform resets the handle and builds a Transfer that curl's
 * header, body, prerequest and progress callbacks all share. It then runs the transfer and ranks
 * the outcome: a sink's refusal first, then a blocked redirect, then the stall watch, the speed
 * floor and curl's own error. A head or body that the sink chose to stop counts as success. fetch
 * and the one-shot helpers are thin wrappers over perform.
 */
#include "net/client.h"

#include <curl/curl.h>

#include "connection_share.h"
#include "head_tracker.h"
#include "net/url.h"
#include "trust_store.h"

namespace velmor::net {

using Clock = std::chrono::steady_clock;

namespace {

// One transfer's state, shared with curl's callbacks.
struct Transfer {
    Transfer(Sink& sink, const std::string& first_url, const Limits& limits)
        : sink(sink), first_url(first_url), limits(limits) {}
    Sink& sink;
    // References into the Request; the Transfer lives only inside perform, while the request does.
    const std::string& first_url;
    const Limits& limits;
    HeadTracker head;
    // Why a redirect was not followed.
    std::optional<std::string> refusal;
    bool stopped_at_head = false;
    bool decodes = false;  // curl inflates what the server encodes
    CURL* curl = nullptr;
    // Bytes of heads, of bodies as they came over the wire, and sent, over
    // every hop; curl counts the last two afresh for each hop.
    std::uint64_t moved = 0;
    std::uint64_t moved_seen = 0;  // at the last look of the watches
    // curl's own per-hop counters as last seen, so on_progress can add only their growth.
    curl_off_t received = 0, sent = 0;
    // The watches start once connected: until then the connect limit holds.
    bool connected = false;
    Clock::time_point last_activity{};
    Clock::time_point window_start{};
    std::uint64_t window_moved = 0;
    bool stalled = false;
    bool too_slow = false;
};

// Judged before curl follows the redirect, so that nothing is sent where the
// request may not go.
std::string current_url(const Transfer& t) {
    const char* current = nullptr;
    // When curl cannot say, the request's own URL is used as the base.
    if (curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) return t.first_url;
    return current;
}

bool may_follow(Transfer& t) {
    // A target that cannot be read is curl's to refuse.
    const auto target = resolve_url(current_url(t), t.head.location);
    // The target is resolved against the hop that sent the redirect, but judged against where the
    // request began, so one http hop in a chain cannot open the way from https to http.
    if (target) t.refusal = refused_redirect(t.first_url, *target);
    return !t.refusal;
}

// The body is encoded when curl decodes it and the head names an encoding.
bool encoded(CURL* c) {
    curl_header* h = nullptr;
    if (curl_easy_header(c, "Content-Encoding", 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h) return false;
    // An empty value or identity means the bytes arrive as sent, so the head's length still
    // matches what the sink gets.
    return std::string_view(h->value) != "identity" && !std::string_view(h->value).empty();
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.moved += size * n;
    // Until the tracker reports a finished final head, lines just pass through. A redirect curl is
    // about to follow is checked here, and returning 0 makes curl abort before it contacts a
    // refused target.
    if (!t.head.feed(std::string_view(data, size * n)))
        return !t.head.followed_redirect || may_follow(t) ? size * n : 0;
    Head head{t.head.status, std::nullopt, t.decodes && encoded(t.curl)};
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.content_length = static_cast<std::uint64_t>(length);
    if (t.sink.head(head)) return size * n;
    // Marked so perform treats the write error curl raises for this 0 as a chosen stop, not a
    // failure.
    t.stopped_at_head = true;
    return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // Any count other than size*n, here 0, makes curl end the transfer with a write error.
    return t.sink.body(data, size * n) ? size * n : 0;
}

// Called on each connection made or reused, before its request goes out.
int on_connected(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    t.connected = true;
    // Time spent connecting is the connect timeout's to judge, so both watches start their clocks
    // here; a reused connection restarts them for the next hop.
    t.last_activity = t.window_start = Clock::now();
    t.window_moved = t.moved;
    return CURL_PREREQFUNC_OK;
}

// The silence watch and the floor, on every turn of curl's loop (at least
// once a second while nothing happens).
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.connected) return 0;
    const auto now = Clock::now();
    const auto grown = [](curl_off_t now_count, curl_off_t& before) {
        // curl restarts its counters on each hop, so a count lower than the last one is taken as
        // all new bytes of the new hop.
        const curl_off_t delta = now_count >= before ? now_count - before : now_count;
        before = now_count;
        return static_cast<std::uint64_t>(delta);
    };
    t.moved += grown(received, t.received) + grown(sent, t.sent);
    if (t.moved != t.moved_seen) {
        t.moved_seen = t.moved;
        t.last_activity = now;
    }
    const Limits& l = t.limits;
    if (l.stall_limit.count() && now - t.last_activity > l.stall_limit) {
        t.stalled = true;
        // A nonzero return makes curl abort with a callback error; the flag lets perform give the
        // reason instead.
        return 1;
    }
    // With 1024 bytes a second over 60000 ms, the window must have moved at least 61440 bytes.
    // 61439 gives 61439000 < 61440000 and ends the transfer, while 61440 opens a fresh window.
    // Comparing in milliseconds avoids a division.
    if (l.floor_bytes_per_second && l.floor_window.count() && now - t.window_start >= l.floor_window) {
        const auto window_ms = static_cast<std::uint64_t>(l.floor_window.count());
        if ((t.moved - t.window_moved) * 1000 < l.floor_bytes_per_second * window_ms) {
            t.too_slow = true;
            return 1;
        }
        t.window_start = now;
        t.window_moved = t.moved;
    }
    return 0;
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
              // A proxy's answer to CONNECT is no answer of the server's.
              curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
    if (r.redirects == Redirects::Follow)
        ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_MAXREDIRS, 9L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme_of(r.url) == "https" ? "https" : "http,https") ==
                 CURLE_OK;
    if (r.method == "POST")
        ok = ok &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
    // An empty file name turns on curl's cookie engine without reading any file, so cookies live
    // on the handle only.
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
    // The callbacks are installed only when a watch is on, so with both off curl skips the
    // progress calls.
    if (l.stall_limit.count() || (l.floor_bytes_per_second && l.floor_window.count()))
        ok = ok && curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PREREQDATA, &t) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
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
    // Global init runs once per process, the first time any client is made. Its result is kept,
    // and if it failed, every later make fails the same way.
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
    Transfer t{sink, request.url, request.limits};
    t.curl = c;
    t.head.redirects_followed = request.redirects == Redirects::Follow;
    // Decoding happens only when an Accept-Encoding was sent, so only then can a head's length
    // disagree with the body.
    t.decodes = !request.accept_encoding.empty();
    HeaderList headers;
    if (!configure(c, request, t, headers, h_->cookies, h_->error))
        return core::err(h_->error[0] ? std::string(h_->error) : std::string("cannot set up the request"));
    const CURLcode rc = curl_easy_perform(c);
    Answer answer;
    // A sink's own reason wins over anything curl says, since curl only sees the 0 the sink
    // caused.
    auto refused = sink.refusal();
    if (refused) return core::err(std::move(*refused));
    answer.stopped_at_head = t.stopped_at_head;
    // A sink that had enough makes curl return a write error; that pairing, or a stop at the head,
    // is an answer, not a failure.
    const bool stopped = t.stopped_at_head || (rc == CURLE_WRITE_ERROR && sink.had_enough());
    // A refused redirect surfaces here as its own text rather than curl's write error.
    if (t.refusal && !stopped) return core::err(*t.refusal);
    if (rc != CURLE_OK && !stopped) {
        const Limits& l = request.limits;
        if (t.stalled)
            return core::err("operation timed out: nothing received for " + std::to_string(l.stall_limit.count()) +
                             " ms");
        if (t.too_slow)
            return core::err("operation too slow: less than " + std::to_string(l.floor_bytes_per_second) +
                             " bytes a second over " + std::to_string(l.floor_window.count()) + " ms");
        return core::err(h_->error[0] ? std::string(h_->error) : std::string(curl_easy_strerror(rc)));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (const char* ct = nullptr; curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        answer.content_type = ct;
    if (const char* to = nullptr; curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &to) == CURLE_OK && to)
        answer.location = to;
    // curl names the target only of a transfer that ran to its end.
    else if (stopped && answer.status >= 300 && answer.status <= 399 && !t.head.location.empty())
        answer.location = resolve_url(current_url(t), t.head.location).value_or("");
    return answer;
}

core::Result<Answer> Client::fetch(const Request& request) {
    // The cap is kept_bytes, so an over-long body fails the request while it arrives.
    MemorySink sink(request.limits.kept_bytes);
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

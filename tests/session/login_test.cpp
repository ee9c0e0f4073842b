/*
 * Drives velmor::session::login against a scripted local account site and checks three things: the
 * JSON answer it assembles, the exact requests that reached the site, and its rejection texts. The
 * SignIn fixture starts the site, points the five endpoints at it and scripts a one-time pass.
 * Each test sets knobs on the site and calls login(), which clears the request log first. It then
 * compares outcome(), the answer with its sealed key masked, and paths(), the method and path of
 * each logged request. StubbornServer instances replace single endpoints to test stalls, endless
 * bodies and oversized answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "core/json.h"
#include "service.h"
#include "session/login.h"
#include "test_support/gzip_bomb.h"
#include "test_support/hostile_json.h"
#include "test_support/stubborn_cases.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::followed_by_member;
using test_support::kHostileDepth;
using test_support::nested_arrays;
using test_support::nested_objects;
using test_support::TempDir;
using test_support::with_nul_after;

using velmor::session::HttpLimits;
using velmor::session::SignInEndpoints;
using velmor::testservice::LoggedRequest;
using velmor::testservice::TestService;

// Field values of the default scripted account. A case overrides only the fields it changes,
// through designated initializers, and an empty string marks a field the client left blank.
struct Expected {
    std::string auth_key = "<sealed>";
    std::string user_no = "12345";
    std::string chars = "Nordheim|2800,2,2801,0";
    std::string permission = "0";
    std::string msg = "ok";
    std::string user_name = "player";
};

// The exact answer text, written out by hand.
std::string answer(const Expected& e) {
    // Builds the answer in a fixed key order: Return holds AuthKey, UserName, UserNo,
    // CharacterCount, Permission and a constant Privilege of "0", then Msg follows. Tests compare
    // it as text, so any change of order or spacing fails.
    return R"({"Return":{"AuthKey":")" + e.auth_key + R"(","UserName":")" + e.user_name + R"(","UserNo":")" +
           e.user_no + R"(","CharacterCount":")" + e.chars + R"(","Permission":")" + e.permission +
           R"(","Privilege":"0"},"Msg":")" + e.msg + R"("})";
}

// Starts from the sign-in limits but sets a two-second connect timeout and a one-second stall
// limit, so cases against a silent site end within seconds.
HttpLimits quick_limits() {
    HttpLimits limits = velmor::session::sign_in_limits();
    limits.connect_timeout = std::chrono::milliseconds(2000);
    limits.stall_limit = std::chrono::milliseconds(1000);
    return limits;
}

// A running account site and the sign-in pointed at it.
class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start().ok());
        const std::string base = service.account_url();
        // The aggregate order is the login action, one-time pass, character count, account
        // permission and user-number page, matching kAllFive below.
        endpoints = {base + "/login", base + "/rest/v1/launcherApi/GetOneTimePass",
                     base + "/rest/v1/launcherApi/GetCharacterCount",
                     base + "/rest/v1/launcherApi/GetAccountPermission", base + "/launcher"};
        // Every test starts with this one-time pass, and AnswerVariants sets it again after each
        // case. A sealed AuthKey in an answer must open back to K1-session.
        service.knobs().set("otp.body", R"({"otp":"K1-session","status":"ok"})");
    }

    // Clears the site's log first so paths() lists only this sign-in's requests. endpoints and
    // limits are read at call time, so a test may change them between calls.
    core::Result<std::string> login(const std::string& user = "player", const std::string& pass = "secret") {
        service.log().clear();
        return velmor::session::login(user, pass, endpoints, limits, protector);
    }

    // The answer with its sealed key opened and replaced by "<sealed>", or
    // the rejection text.
    std::string outcome(const core::Result<std::string>& r) {
        // A failed Result yields its error text, so one expected string can hold either an answer
        // or a rejection.
        if (!r) return r.error();
        auto doc = core::json::parse(*r);
        std::string sealed = doc["Return"]["AuthKey"];
        std::string text = *r;
        // An empty AuthKey means nothing was sealed and the text stays as it is. Otherwise the key
        // is opened with the same protector and kept in opened_key, and its first occurrence is
        // masked so the expected text need not hold the sealed bytes.
        if (!sealed.empty()) {
            auto opened = protector.unprotect(sealed);
            opened_key = opened ? *opened : "<does not open>";
            text.replace(text.find(sealed), sealed.size(), "<sealed>");
        }
        return text;
    }

    std::vector<std::string> paths() {
        std::vector<std::string> out;
        // Drops any query string, so "GET /launcher?x=1" is listed as "GET /launcher".
        for (const auto& r : service.log().all()) out.push_back(r.method + " " + r.path.substr(0, r.path.find('?')));
        return out;
    }

    TestService service;
    SignInEndpoints endpoints;
    // Read only by login(), so a test may replace it before signing in, as
    // EndsWithEveryWayOfWaiting does.
    HttpLimits limits = quick_limits();
    TempDir key_home;
    // The key folder lies under a per-test temporary directory. key_home is declared before
    // protector, so its path exists by the time protector is constructed.
    platform::DataProtector protector{platform::ProtectionScope{key_home.path() / "velmor-launcher", "m", 1000}};
    std::string opened_key;
};

// The five requests of a full sign-in in their fixed order: the form post, then GETs for the
// one-time pass, character count, permission and user-number page.
const std::vector<std::string> kAllFive = {"POST /login", "GET /rest/v1/launcherApi/GetOneTimePass",
                                           "GET /rest/v1/launcherApi/GetCharacterCount",
                                           "GET /rest/v1/launcherApi/GetAccountPermission", "GET /launcher"};

// Prefix of kAllFive: first(2) is the post plus the one-time pass request, what a sign-in that
// stops at the one-time pass has sent.
std::vector<std::string> first(std::ptrdiff_t n) { return {kAllFive.begin(), kAllFive.begin() + n}; }

TEST_F(SignIn, AnswerVariants) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> knobs;
        std::string expected;                // the answer text or the rejection
        std::vector<std::string> requested;  // what reached the site
        bool prefix = false;                 // `expected` begins the client's own description
    };
    // The cases fall into three groups. Odd JSON fields leave single answer fields empty while the
    // sign-in still succeeds, and " 3 " shows a permission is passed through untrimmed. An HTTP
    // failure stops the sign-in at the failing request, as first(n) shows. An undecodable body is
    // matched by prefix, since the parser's own description follows it.
    const std::vector<Case> cases = {
        {"plain", {}, answer({}), kAllFive},
        {"otp and status numbers",
         {{"otp.body", R"({"otp":5,"status":7})"}},
         answer({.auth_key = "", .msg = ""}),
         kAllFive},
        {"otp answer an array",
         {{"otp.body", R"([{"otp":"x","status":"ok"}])"}},
         answer({.auth_key = "", .msg = ""}),
         kAllFive},
        {"otp empty", {{"otp.body", R"({"otp":"","status":"ok"})"}}, answer({.auth_key = ""}), kAllFive},
        {"status missing", {{"otp.body", R"({"otp":"K1-session"})"}}, answer({.msg = ""}), kAllFive},
        {"status other text",
         {{"otp.body", R"({"otp":"K1-session","status":"Account banned"})"}},
         answer({.msg = "Account banned"}),
         kAllFive},
        {"chars without data", {{"chars.body", R"({"char_cnt":"1"})"}}, answer({.chars = ""}), kAllFive},
        {"chars data not object", {{"chars.body", R"({"data":["x"]})"}}, answer({.chars = ""}), kAllFive},
        {"permission a number",
         {{"permission.body", R"({"data":{"permission":3}})"}},
         answer({.permission = ""}),
         kAllFive},
        {"permission untouched", {{"account.permission", " 3 "}}, answer({.permission = " 3 "}), kAllFive},
        {"login 401", {{"login.status", "401"}}, "Login request failed", first(1)},
        {"login 500", {{"login.status", "500"}}, "Login request failed", first(1)},
        {"login 302 without Location", {{"login.status", "302"}}, "Login request failed", first(1)},
        {"otp 404", {{"otp.status", "404"}}, "Failed to retrieve data", first(2)},
        {"chars 302 without Location", {{"chars.status", "302"}}, "Failed to retrieve data", first(3)},
        {"permission 500", {{"permission.status", "500"}}, "Failed to retrieve data", first(4)},
        {"launcher 503", {{"launcher.status", "503"}}, "Failed to retrieve data", kAllFive},
        {"no USER_ID",
         {{"launcher.body", "<html>var USER_ID = 5;</html>"}},
         "USER_ID not found in the response",
         kAllFive},
        {"otp not JSON", {{"otp.body", "<html>"}}, "error decoding response body: ", first(2), true},
        {"permission not JSON", {{"permission.body", "ok"}}, "error decoding response body: ", first(4), true},
        {"chars empty body", {{"chars.body", ""}}, "error decoding response body: ", first(3), true},
        {"otp nested past the bound",
         {{"otp.body", followed_by_member(nested_arrays(kHostileDepth))}},
         "error decoding response body: nesting deeper than 128 levels",
         first(2),
         true},
        {"chars nested past the bound",
         {{"chars.body", nested_objects(kHostileDepth)}},
         "error decoding response body: nesting deeper than 128 levels",
         first(3),
         true},
        {"permission nested past the bound",
         {{"permission.body", nested_arrays(kHostileDepth)}},
         "error decoding response body: nesting deeper than 128 levels",
         first(4),
         true},
        {"otp with a NUL byte after it",
         {{"otp.body", with_nul_after(R"({"otp":"K1-session","status":"ok"})")}},
         "error decoding response body: NUL byte outside a string",
         first(2),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The knobs of the previous case are unset at the end of each iteration, so every case
        // starts from the fixture's defaults plus its own knobs.
        for (const auto& [k, v] : c.knobs) service.knobs().set(k, v);
        opened_key.clear();
        auto got = outcome(login());
        // For a prefix case only the first expected.size() characters are compared, so the
        // parser's detail after "error decoding response body: " may vary.
        EXPECT_EQ(c.prefix ? got.substr(0, c.expected.size()) : got, c.expected) << got;
        EXPECT_EQ(paths(), c.requested);
        // The opened key is checked only when the answer carried a sealed key that outcome()
        // masked. Cases with an empty AuthKey skip this check.
        if (got.find("<sealed>") != std::string::npos) {
            EXPECT_EQ(opened_key, "K1-session") << "the sealed key opens back to the pass";
        }
        for (const auto& [k, v] : c.knobs) service.knobs().unset(k);
        // Unsetting otp.body would drop the fixture's pass, so it is set again after every case.
        service.knobs().set("otp.body", R"({"otp":"K1-session","status":"ok"})");
    }
}

TEST_F(SignIn, HeadersFormAndCookies) {
    // The account name needs escaping and the password is empty, which exercises form_encode. One
    // redirect on the post adds a sixth logged request.
    service.knobs().set("account.name", "ab cd&ef");
    service.knobs().set("account.password", "");
    service.knobs().set("login.redirects", "1");
    ASSERT_EQ(outcome(login("ab cd&ef", "")), answer({.user_name = "ab cd&ef"}));
    auto log = service.log().all();
    ASSERT_EQ(log.size(), 6u);  // the post, its one redirect hop, four requests
    for (const auto& r : log) {
        SCOPED_TRACE(r.method + " " + r.path);
        // Every request, the redirect hop included, carries the same User-Agent and Accept headers
        // and offers gzip as its only encoding.
        ASSERT_EQ(r.headers.count("User-Agent"), 1u);
        EXPECT_EQ(r.headers.find("User-Agent")->second, "Velmor Game Launcher");
        EXPECT_EQ(r.headers.find("Accept")->second, "*/*");
        EXPECT_EQ(r.headers.find("Accept-Encoding")->second, "gzip");
    }
    EXPECT_EQ(log[0].body, "login=ab+cd%26ef&pass=&bindip=Yes");
    EXPECT_EQ(log[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
    // The post starts with an empty cookie store. From the third request on, each request carries
    // both the session cookie and the cookie set on the redirect answer.
    EXPECT_EQ(log[0].headers.count("Cookie"), 0u);
    EXPECT_EQ(log[1].method, "GET") << "a 302 continues without the form";
    EXPECT_EQ(log[1].body, "");
    for (std::size_t i = 2; i < log.size(); ++i) {
        std::string cookies = log[i].headers.find("Cookie")->second;
        EXPECT_NE(cookies.find("VSESSION="), std::string::npos) << cookies;
        EXPECT_NE(cookies.find("hop1=1"), std::string::npos) << "a cookie of the redirect answer is kept: " << cookies;
    }

    // A second sign-in starts with an empty cookie store: with a wrong
    // password the site keeps nobody signed in.
    service.knobs().unset("otp.body");
    // The site now rejects the empty password. Without a session its pages yield user number 0 and
    // empty fields, yet login() still returns an answer rather than an error.
    service.knobs().set("account.password", "other");
    ASSERT_EQ(outcome(login("ab cd&ef", "")),
              answer(
                  {.auth_key = "", .user_no = "0", .chars = "", .permission = "", .msg = "", .user_name = "ab cd&ef"}));
    // No request of the second sign-in may carry VSESSION, so nothing from the first sign-in's
    // cookie store was reused.
    for (const auto& r : service.log().all()) {
        auto cookie = r.headers.find("Cookie");
        EXPECT_TRUE(cookie == r.headers.end() || cookie->second.find("VSESSION") == std::string::npos) << r.path;
    }
}

TEST_F(SignIn, RedirectsInARow) {
    for (std::string endpoint : {"login", "otp"}) {
        SCOPED_TRACE(endpoint);
        // Nine redirects in a row are followed; with ten, the tenth redirect answer ends the
        // request with the redirect-limit error.
        service.knobs().set(endpoint + ".redirects", "9");
        EXPECT_EQ(outcome(login()), answer({}));
        service.knobs().set(endpoint + ".redirects", "10");
        auto failed = login();
        ASSERT_FALSE(failed.ok());
        EXPECT_NE(failed.error().find("Maximum (9) redirects followed"), std::string::npos) << failed.error();
        // The tenth redirect answer in a row ends it: nothing is asked after it.
        EXPECT_EQ(paths().size(), endpoint == std::string("login") ? 10u : 11u);
        EXPECT_EQ(paths().back(), "GET /hop");
        service.knobs().unset(endpoint + ".redirects");
    }
}

TEST_F(SignIn, RedirectedPostKeepsItsFormOnlyOnItsOrigin) {
    service.knobs().set("login.redirects", "2");
    service.knobs().set("login.redirect_code", "307");
    ASSERT_EQ(outcome(login()), answer({}));
    auto log = service.log().all();
    // A 307 keeps the method and body, so both same-origin hops resend the form unchanged.
    for (int i : {1, 2}) {
        EXPECT_EQ(log[i].method, "POST");
        EXPECT_EQ(log[i].body, "login=player&pass=secret&bindip=Yes");
    }

    service.knobs().unset("login.redirects");
    // Keeps ":port" so the target has the site's port under host localhost, which counts as a
    // different origin from the site's URL.
    const std::string port = service.account_url().substr(service.account_url().rfind(':'));
    for (std::string code : {"307", "308"}) {
        service.knobs().set("login.redirect_code", code);
        service.knobs().set("login.redirect_to", "http://localhost" + port + "/login-done");
        // A 307 or 308 to another origin would resend the password, so the post fails and only the
        // original post is logged.
        EXPECT_EQ(outcome(login()), "Login request failed");
        EXPECT_EQ(paths(), first(1)) << "the password went to another origin";
    }
    // A 303 turns the request into a body-less GET, so it may leave the origin and the sign-in
    // completes.
    service.knobs().set("login.redirect_code", "303");
    EXPECT_EQ(outcome(login()), answer({}));
    EXPECT_EQ(paths()[1], "GET /login-done") << "303 may leave the origin, as a GET without the form";
    EXPECT_EQ(service.log().all()[1].body, "");
}

TEST_F(SignIn, SilentOrMissingSiteEndsTheSignIn) {
    // Three seconds of silence exceed the one-second stall limit from quick_limits, and the error
    // begins by naming the post's URL.
    service.knobs().set("login.silent_ms", "3000");
    auto silent = login();
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error().rfind("error sending request for url (" + endpoints.login_action + "): ", 0), 0u)
        << silent.error();
    service.knobs().unset("login.silent_ms");

    // A stall on the last request also fails the whole sign-in rather than yielding a partial
    // answer.
    service.knobs().set("launcher.silent_ms", "3000");
    EXPECT_FALSE(login().ok());
    service.knobs().unset("launcher.silent_ms");

    // Nothing is expected to listen on loopback port 1, so the connection fails with the same
    // "error sending request" prefix.
    endpoints.login_action = "http://127.0.0.1:1/login";
    auto refused = login();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("error sending request for url (http://127.0.0.1:1/login): ", 0), 0u);
}

// The post, and a later request of the signed-in client, each end when the
// account site keeps them waiting.
TEST_F(SignIn, EndsWithEveryWayOfWaiting) {
    // impatient() shortens the sign-in limits so each stubborn case ends quickly. The loop points
    // first the post, then the one-time pass at each stubborn server, and restores the endpoint
    // afterwards.
    limits = test_support::impatient(velmor::session::sign_in_limits());
    for (std::string* endpoint : {&endpoints.login_action, &endpoints.one_time_pass}) {
        const std::string kept = *endpoint;
        SCOPED_TRACE(kept);
        test_support::expect_each_ends(test_support::stubborn_cases(), [&](const std::string& url) {
            *endpoint = url;
            auto r = login();
            // Success maps to an empty string, so expect_each_ends receives only rejection texts.
            return r ? std::string() : r.error();
        });
        *endpoint = kept;
    }
}

// What the sign-in reads is kept up to 1 MiB, counted inflated; the post's
// answer, which it never reads, is not kept at all.
TEST_F(SignIn, AnswersAreKeptUpToTheirCap) {
    // kept_bytes is 1 MiB. A body of exactly kCap must pass and one byte more must fail, and a
    // gzip body is counted after inflating, so 64 MiB inflated is over.
    constexpr std::uint64_t kCap = 1 << 20;
    ASSERT_EQ(limits.kept_bytes, kCap);
    namespace behaviours = test_support::behaviours;
    const std::string otp = R"({"otp":"K1-session","status":"ok"})";
    const std::string over = "the answer is larger than 1048576 bytes";
    struct Case {
        const char* name;
        std::string* endpoint;
        test_support::Behaviour behaviour;
        std::string expected;  // the answer, or what the rejection holds
    } cases[] = {
        {"one-time pass at the cap", &endpoints.one_time_pass, behaviours::padded(kCap, otp), answer({})},
        {"one-time pass one byte over", &endpoints.one_time_pass, behaviours::padded(kCap + 1, otp, false), over},
        {"one-time pass announced over", &endpoints.one_time_pass, behaviours::announcing(kCap * 1024), over},
        {"one-time pass as a gzip bomb", &endpoints.one_time_pass,
         behaviours::answer("Content-Encoding: gzip\r\n", test_support::gzip_padded(kCap * 64, otp)), over},
        {"user-number page one byte over", &endpoints.user_no, behaviours::padded(kCap + 1, "var USER_ID = '12345';"),
         over},
        {"post answer far over", &endpoints.login_action, behaviours::padded(kCap * 4, "{}"), ""},
    };
    // Each case swaps one endpoint for a StubbornServer and then restores it. The server lives
    // only for that iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = *c.endpoint;
        test_support::StubbornServer server(c.behaviour);
        *c.endpoint = server.url();
        auto got = login();
        // Only the success case is compared in full. Failures go to expect_outcome as their error
        // text, while a success goes as the empty string, which the post-answer case expects
        // because that body is never read.
        if (c.expected == answer({})) {
            EXPECT_EQ(outcome(got), c.expected);
        } else {
            test_support::expect_outcome(got ? "" : got.error(), c.expected);
        }
        *c.endpoint = kept;
    }
}

// The bodies the sign-in does not read are taken in up to its cap and no
// further. One within the cap leaves its connection for the next request;
// a post answered without end, or with a head that announces more, leaves
// the sign-in going at once, also when that answer is a redirect.
TEST_F(SignIn, AnUnreadBodyIsTakenInNoFurtherThanTheCap) {
    using namespace std::chrono_literals;
    constexpr std::size_t kCap = 1 << 20;
    ASSERT_EQ(limits.kept_bytes, kCap);
    // A post answer within kept_bytes is drained, so all five requests share one connection. One
    // byte over closes it, and the remaining requests use a second connection.
    struct Sharing {
        const char* name;
        std::size_t post_body;  // 0: the site's own
        std::size_t connections;
    } sharing[] = {
        {"the site's own answers", 0, 1},
        {"a post answer at the cap", kCap, 1},
        {"a post answer one byte over", kCap + 1, 2},
    };
    for (const auto& c : sharing) {
        SCOPED_TRACE(c.name);
        // A post_body of 0 leaves the site's own post answer in place.
        if (c.post_body) service.knobs().set("login.body", std::string(c.post_body, 'x'));
        EXPECT_EQ(outcome(login()), answer({}));
        service.knobs().unset("login.body");
        std::set<int> ports;
        // Distinct client ports seen by the site count the connections the sign-in opened.
        for (const auto& r : service.log().all()) ports.insert(r.remote_port);
        EXPECT_EQ(ports.size(), c.connections) << "connections for the five requests";
    }

    const std::string chunks = "Transfer-Encoding: chunked\r\n";
    const std::string tebibyte = "Content-Length: 1099511627776\r\n";
    // A redirect head pointing back at the site's /login-done. The endless server sends its
    // never-ending body after this head.
    const std::string to_done = "HTTP/1.1 302 Found\r\nLocation: " + service.account_url() + "/login-done\r\n";
    std::vector<std::string> after_post(kAllFive.begin() + 1, kAllFive.end());
    // after_hop puts the GET of the redirect target, which lies on the site, before the four
    // remaining requests.
    std::vector<std::string> after_hop = after_post;
    after_hop.insert(after_hop.begin(), "GET /login-done");
    struct Endless {
        const char* name;
        std::string head;
        bool chunked;
        std::vector<std::string> requested;  // of the site, after the post
    } endless[] = {
        {"chunks without end", "HTTP/1.1 200 OK\r\n" + chunks, true, after_post},
        {"a tebibyte announced", "HTTP/1.1 200 OK\r\n" + tebibyte, false, after_post},
        {"a redirect in chunks without end", to_done + chunks, true, after_hop},
        {"a redirect announcing a tebibyte", to_done + tebibyte, false, after_hop},
    };
    // The post reached another server, so nobody is signed in at the site
    // (whose one-time pass the fixture scripts).
    const std::string signed_out = answer({.user_no = "0", .chars = "", .permission = ""});
    // Kept so the endpoint can be restored after the loop.
    const std::string site_post = endpoints.login_action;
    for (const auto& c : endless) {
        SCOPED_TRACE(c.name);
        // Far past the bound below: a sign-in that reads on fails then.
        test_support::StubbornServer server(test_support::behaviours::endless(c.head, c.chunked, 30s));
        endpoints.login_action = server.url("http", "/login");
        const auto start = std::chrono::steady_clock::now();
        // The unread post body is abandoned at once, and the sign-in moves on to the remaining
        // requests instead of reading the 30-second stream.
        auto got = login();
        const auto took = std::chrono::steady_clock::now() - start;
        // The post went to the stubborn server, so the site answers the GETs without a session:
        // user number 0 and empty character and permission fields. The scripted one-time pass
        // still yields a sealed key.
        EXPECT_EQ(outcome(got), signed_out);
        EXPECT_EQ(paths(), c.requested);
        // It takes a few milliseconds; the bound is for a loaded core under
        // a sanitizer, not a speed.
        EXPECT_LT(took, 15s);
    }
    endpoints.login_action = site_post;
}

// Builds a string from a literal with embedded NUL bytes, dropping only the terminating NUL.
// Constructing from const char* alone would stop at the first NUL.
template <std::size_t N>
std::string bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

TEST_F(SignIn, UserNumberPage) {
    struct Case {
        std::string name;
        std::string body;
        std::string content_type;
        std::string expected;  // the user number, or the rejection
    };
    // A BOM decides the page's encoding ahead of the charset label, as the little-endian case
    // labelled iso-8859-1 shows.
    const std::string u16le = bytes(
        "\xFF\xFE"
        "v\0a\0r\0 \0U\0S\0E\0R\0_\0I\0D\0=\0'\0"
        "7\0"
        "7\0'\0;\0");
    const std::string u16be = bytes(
        "\xFE\xFF"
        "\0v\0a\0r\0 \0U\0S\0E\0R\0_\0I\0D\0=\0'\0"
        "8\0'\0;");
    // The user number is taken only from this pattern: var, blanks, USER_ID, optional blanks, '=',
    // optional blanks, a single-quoted value and ';'. Unicode blanks and digits count and the
    // first match wins, while unquoted, double-quoted or unterminated values are rejected.
    // Undecodable bytes elsewhere do not prevent a match, and an unknown charset falls back to
    // UTF-8.
    const std::vector<Case> cases = {
        {"plain", "<script>var USER_ID = '12345';</script>", "text/html", "12345"},
        {"tabs and line breaks", "var\t\nUSER_ID\r\n=\t'42';", "text/html", "42"},
        {"no blanks around =", "var USER_ID='7';", "text/html", "7"},
        {"Unicode blanks", "var\u00A0USER_ID\u3000=\u2003'9';", "text/html; charset=utf-8", "9"},
        {"Unicode digits", "var USER_ID = '\u0661\u0662';", "text/html", "\u0661\u0662"},
        {"first of two", "var USER_ID = '1'; var USER_ID = '2';", "text/html", "1"},
        {"no quotes", "var USER_ID = 12345;", "text/html", "USER_ID not found in the response"},
        {"no semicolon", "var USER_ID = '12345'", "text/html", "USER_ID not found in the response"},
        {"no blank after var", "varUSER_ID = '1';", "text/html", "USER_ID not found in the response"},
        {"double quotes", "var USER_ID = \"1\";", "text/html", "USER_ID not found in the response"},
        {"empty page", "", "text/html", "USER_ID not found in the response"},
        {"UTF-16LE with BOM", u16le, "text/html; charset=iso-8859-1", "77"},
        {"UTF-16BE with BOM", u16be, "text/html", "8"},
        {"UTF-8 BOM over the header", "\xEF\xBB\xBFvar\xC2\xA0USER_ID = '3';", "text/html; charset=utf-16", "3"},
        {"windows-1252 blank", "var\xA0USER_ID = '5';", "text/html; charset=\"windows-1252\"", "5"},
        {"latin1 label", "var\xA0USER_ID = '6';", "text/html;charset=ISO-8859-1", "6"},
        {"UTF-16 label without BOM",
         bytes("v\0a\0r\0 \0U\0S\0E\0R\0_\0I\0D\0=\0'\0"
               "4\0'\0;\0"),
         "text/html; charset=utf-16", "4"},
        {"unknown charset means UTF-8", "var\xC2\xA0USER_ID = '2';", "text/html; charset=no-such-thing", "2"},
        {"odd byte after a UTF-16 BOM", "\xFF\xFEx", "text/html", "USER_ID not found in the response"},
        {"bad bytes elsewhere", "\xC3\x28 var USER_ID = '11'; \xFF", "text/html", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Body and content type are both set in every case, so nothing carries over from the
        // previous one.
        service.knobs().set("launcher.body", c.body);
        service.knobs().set("launcher.content_type", c.content_type);
        auto got = login();
        // A success is reduced to its UserNo field, so one string compares both outcomes.
        EXPECT_EQ(got ? std::string(core::json::parse(*got)["Return"]["UserNo"]) : got.error(), c.expected);
    }
}

// The sign-in page shows a rejection that begins "Failed to seal the session
// key: " as it is, since the fault is this machine's: the key's own reason
// follows, and the site was asked for everything first.
TEST_F(SignIn, AKeyThatCannotBeUsedEndsTheCallWithTheSealingText) {
    // A regular file where the key folder belongs makes sealing fail, and only after all five
    // requests, as paths() confirms.
    const auto key_dir = key_home.path() / "velmor-launcher";
    test_support::write_file(key_dir, "a file where the key folder belongs");
    auto got = login();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Failed to seal the session key: The key folder " + key_dir.string() +
                               " is not a folder of the current user");
    EXPECT_EQ(paths(), kAllFive);
}

}  // namespace

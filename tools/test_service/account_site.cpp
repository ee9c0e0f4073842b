// Routes of the test service's account site side: the sign-in form with its
// session cookie, the three JSON requests, the /launcher page carrying
// USER_ID, and the registration page shown in the launcher's frame.
//
// The signed-in account (knobs, with their defaults):
//   account.name "player", account.password "secret", account.user_no "12345",
//   account.char_cnt "Nordheim|2800,2,2801,0", account.permission "0"
// A wrong name or password signs nobody in: the JSON requests then answer
// without the members the launcher reads and /launcher gives USER_ID '0'.
//
// Scripted variants, per endpoint E (login, otp, chars, permission, launcher):
//   E.status N         answer status N with a short text body (no Location)
//   E.body TEXT        answer TEXT instead of the normal body
//   E.content_type CT  the Content-Type of that body
//   E.redirects N      answer through a chain of N redirects; every hop sets
//                      the cookie hopK=1 (K counts down to 1)
//   E.redirect_code C  the status of those hops (default 302)
//   E.redirect_to URL  the first answer redirects there instead (once)
//   E.silent_ms MS     say nothing for MS milliseconds first (at most 30 s)
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "service_sides.h"

namespace velmor::testservice {

namespace {

constexpr const char* kSessionCookie = "VSESSION";

struct AccountState {
    std::mutex mu;
    std::set<std::string> sessions;
    std::mt19937_64 rng{std::random_device{}()};

    std::string new_session() {
        std::lock_guard lk(mu);
        std::string token = std::to_string(rng()) + std::to_string(rng());
        sessions.insert(token);
        return token;
    }
    bool known(const std::string& token) {
        std::lock_guard lk(mu);
        return sessions.count(token) > 0;
    }
};

std::string cookie_value(const httplib::Request& req, const std::string& name) {
    std::string header = req.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        std::string item = header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        item.erase(0, item.find_first_not_of(' '));
        if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return {};
}

int knob_int(const Knobs& knobs, const std::string& key, int fallback) {
    auto v = knobs.get(key);
    if (!v || v->empty()) return fallback;
    try {
        return std::stoi(*v);
    } catch (...) {
        return fallback;
    }
}

// Waits in slices so that stopping the service is never held up for long.
void stay_silent(const Knobs& knobs, const std::string& endpoint) {
    int ms = std::min(knob_int(knobs, endpoint + ".silent_ms", 0), 30000);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void redirect(httplib::Response& res, int code, const std::string& location) {
    res.status = code;
    res.set_header("Location", location);
    res.set_content("redirecting", "text/plain");
}

using Content = std::function<void(const httplib::Request&, httplib::Response&)>;

// Applies the endpoint's scripted variants; false when one of them answered.
bool scripted(const Knobs& knobs, const std::string& endpoint, httplib::Response& res) {
    stay_silent(knobs, endpoint);
    if (auto to = knobs.get(endpoint + ".redirect_to")) {
        redirect(res, knob_int(knobs, endpoint + ".redirect_code", 302), *to);
        return false;
    }
    if (int hops = knob_int(knobs, endpoint + ".redirects", 0); hops > 0) {
        res.set_header("Set-Cookie", "hop" + std::to_string(hops) + "=1; Path=/");
        redirect(res, knob_int(knobs, endpoint + ".redirect_code", 302),
                 "/hop?e=" + endpoint + "&left=" + std::to_string(hops - 1));
        return false;
    }
    if (auto status = knobs.get(endpoint + ".status")) {
        res.status = knob_int(knobs, endpoint + ".status", 500);
        res.set_content("scripted status " + *status, "text/plain");
        return false;
    }
    if (auto body = knobs.get(endpoint + ".body")) {
        res.set_content(*body, knobs.get_or(endpoint + ".content_type", "text/plain"));
        return false;
    }
    return true;
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

const char* kRegisterPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Create an account</title>
<style>body{font-family:sans-serif;background:#101418;color:#e8e8e8;display:flex;justify-content:center;padding-top:6em}
form{display:flex;flex-direction:column;gap:.6em;width:18em}input,button{padding:.5em}</style></head>
<body><form method="post" action="/register">
<h1>Create an account</h1>
<input name="login" placeholder="Account name" autocomplete="username">
<input name="mail" type="email" placeholder="E-mail">
<input name="pass" type="password" placeholder="Password" autocomplete="new-password">
<button type="submit">Register</button>
<p id="note">Registration is closed on this test service.</p>
</form></body></html>
)";

}  // namespace

void register_account_site(httplib::Server& server, ServiceContext& ctx) {
    auto state = std::make_shared<AccountState>();
    Knobs& knobs = ctx.knobs;

    auto signed_in = [state](const httplib::Request& req) { return state->known(cookie_value(req, kSessionCookie)); };
    auto account = [&knobs](const std::string& key, const std::string& fallback) {
        return knobs.get_or("account." + key, fallback);
    };

    std::map<std::string, Content> content;
    content["login"] = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Welcome</body></html>", "text/html");
    };
    content["otp"] = [signed_in, state](const httplib::Request& req, httplib::Response& res) {
        if (!signed_in(req)) return res.set_content(R"({"result":"error"})", "application/json");
        std::string otp = std::to_string(state->rng()) + "-one-time";
        res.set_content(R"({"otp":)" + json_text(otp) + R"(,"status":"ok"})", "application/json");
    };
    content["chars"] = [signed_in, account](const httplib::Request& req, httplib::Response& res) {
        if (!signed_in(req)) return res.set_content(R"({"data":null})", "application/json");
        res.set_content(R"({"data":{"char_cnt":)" + json_text(account("char_cnt", "Nordheim|2800,2,2801,0")) + "}}",
                        "application/json");
    };
    content["permission"] = [signed_in, account](const httplib::Request& req, httplib::Response& res) {
        if (!signed_in(req)) return res.set_content(R"({"data":null})", "application/json");
        res.set_content(R"({"data":{"permission":)" + json_text(account("permission", "0")) + "}}", "application/json");
    };
    content["launcher"] = [signed_in, account](const httplib::Request& req, httplib::Response& res) {
        std::string no = signed_in(req) ? account("user_no", "12345") : "0";
        res.set_content("<html><head><script>\n  var USER_ID = '" + no + "';\n</script></head><body></body></html>",
                        "text/html; charset=utf-8");
    };

    auto serve = [&knobs, content](const std::string& endpoint) {
        return [&knobs, content, endpoint](const httplib::Request& req, httplib::Response& res) {
            if (scripted(knobs, endpoint, res)) content.at(endpoint)(req, res);
        };
    };

    server.Post("/login", [&knobs, state, account, serve](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("login") == account("name", "player") &&
            req.get_param_value("pass") == account("password", "secret"))
            res.set_header("Set-Cookie",
                           std::string(kSessionCookie) + "=" + state->new_session() + "; Path=/; HttpOnly");
        serve("login")(req, res);
    });
    server.Get("/rest/v1/launcherApi/GetOneTimePass", serve("otp"));
    server.Get("/rest/v1/launcherApi/GetCharacterCount", serve("chars"));
    server.Get("/rest/v1/launcherApi/GetAccountPermission", serve("permission"));
    server.Get("/launcher", serve("launcher"));

    // One hop of a redirect chain; the last hop answers what the endpoint
    // would have answered.
    auto hop = [&knobs, content](const httplib::Request& req, httplib::Response& res) {
        std::string endpoint = req.get_param_value("e");
        int left = std::atoi(req.get_param_value("left").c_str());
        if (!content.count(endpoint)) {
            res.status = 404;
            return;
        }
        if (left > 0) {
            res.set_header("Set-Cookie", "hop" + std::to_string(left) + "=1; Path=/");
            return redirect(res, knob_int(knobs, endpoint + ".redirect_code", 302),
                            "/hop?e=" + endpoint + "&left=" + std::to_string(left - 1));
        }
        content.at(endpoint)(req, res);
    };
    server.Get("/hop", hop);
    server.Post("/hop", hop);
    auto done = [](const httplib::Request&, httplib::Response& res) { res.set_content("done", "text/plain"); };
    server.Get("/login-done", done);
    server.Post("/login-done", done);

    server.Get("/register", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRegisterPage, "text/html; charset=utf-8");
    });
    server.Post("/register", [](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
        res.set_content("Registration is closed on this test service.", "text/plain");
    });
}

}  // namespace velmor::testservice

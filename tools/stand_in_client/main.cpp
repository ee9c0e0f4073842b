// Stand-in game client: finds the launcher's window, sends the requests it is
// told to, records every reply it hears and how long each request waited,
// and exits with a chosen code.
//
// Environment (the launcher passes only -LANGUAGEEXT=...):
//   ZOLM_RECORD     file that receives one JSON line per event heard
//   ZOLM_REQUESTS   comma-separated ids to send, "7:text" with a payload,
//                   "7*N" with a payload of N bytes "w"; default "1,3,5"
//   ZOLM_EXIT_CODE  exit code, default 0
//   ZOLM_START_MS   wait this long after its window exists before the first
//                   request (time for a test's other parties to get ready)
//   ZOLM_LINGER_MS  stay running this long after the last request (a game
//                   that is played for a while)
//   ZOLM_REPLY_STALL_MS  hold the first reply this long before handling it
//                   (a client that does not answer the launcher's send)
//   ZOLM_FLOOD      "FIRST:COUNT:MS": after the requests, send COUNT
//                   notifications with ids FIRST, FIRST+1, ... spread evenly
//                   over MS milliseconds (a chatty or hostile peer); one
//                   record line sums them up, with the first failure's text
// The launcher's window is the LAUNCHER_CLASS window of the parent process
// when there is one, else the first found.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_window.h"

namespace mw = platform::msgwin;

namespace {

std::FILE* g_record = nullptr;  // this program's own output file
int g_reply_stall_ms = 0;       // spent on the first reply, then cleared

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

void record(const std::string& line) {
    if (!g_record) return;
    std::fprintf(g_record, "%s\n", line.c_str());
    std::fflush(g_record);
}

std::int64_t client_proc(const mw::Message& m) {
    if (m.msg == mw::WM_COPYDATA && m.copy) {
        if (g_reply_stall_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(g_reply_stall_ms, 0)));
            record("{\"stalled\":" + std::to_string(m.copy->id) + "}");
        }
        record("{\"reply\":" + std::to_string(m.copy->id) + ",\"from\":" + std::to_string(m.wparam) + ",\"hex\":\"" +
               hex(m.copy->bytes) + "\"}");
        return 1;
    }
    return mw::def_window_proc(m);
}

std::optional<mw::Hwnd> find_launcher() {
    std::optional<mw::Hwnd> any;
    for (const auto& w : mw::enum_windows()) {
        if (w.class_name != "LAUNCHER_CLASS" || w.title != "LAUNCHER_WINDOW") continue;
        if (w.pid == ::getppid()) return w.hwnd;
        if (!any) any = w.hwnd;
    }
    return any;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        auto pos = s.find(',', start);
        if (pos == std::string::npos) pos = s.size();
        if (pos > start) out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

struct Flood {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::chrono::milliseconds spread{0};
};

std::optional<Flood> parse_flood(const char* text) {
    if (!text || !*text) return std::nullopt;
    Flood f;
    unsigned long long first = 0, count = 0, ms = 0;
    if (std::sscanf(text, "%llu:%llu:%llu", &first, &count, &ms) != 3) return std::nullopt;
    f.first = first;
    f.count = count;
    f.spread = std::chrono::milliseconds(ms);
    return f;
}

// Each send waits for the launcher's answer; a sender that falls behind its
// pace catches up without pausing.
void send_flood(mw::Hwnd launcher, mw::Hwnd self, const Flood& flood) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::uint64_t ok = 0;
    std::optional<std::string> first_failure;
    for (std::uint64_t i = 0; i < flood.count; ++i) {
        std::this_thread::sleep_until(start + flood.spread * i / flood.count);
        auto result = mw::send_copy_data(launcher, self, flood.first + i, {});
        if (result) ++ok;
        else if (!first_failure) first_failure = result.error();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    record("{\"flood\":" + std::to_string(flood.count) + ",\"ok\":" + std::to_string(ok) +
           ",\"ms\":" + std::to_string(ms) + (first_failure ? ",\"error\":" + quoted(*first_failure) : "") + "}");
}

}  // namespace

int main(int argc, char** argv) {
    const char* record_path = std::getenv("ZOLM_RECORD");
    if (record_path) g_record = std::fopen(record_path, "a");
    std::string args = "[";
    for (int i = 1; i < argc; ++i) args += (i > 1 ? "," : "") + quoted(argv[i]);
    record("{\"args\":" + args + "],\"pid\":" + std::to_string(::getpid()) + "}");

    const char* exit_text = std::getenv("ZOLM_EXIT_CODE");
    int exit_code = exit_text ? std::atoi(exit_text) : 0;
    const char* stall_text = std::getenv("ZOLM_REPLY_STALL_MS");
    g_reply_stall_ms = stall_text ? std::atoi(stall_text) : 0;
    const char* linger_text = std::getenv("ZOLM_LINGER_MS");
    const int linger_ms = linger_text ? std::atoi(linger_text) : 0;
    const char* requests_text = std::getenv("ZOLM_REQUESTS");
    auto requests = split(requests_text ? requests_text : "1,3,5");
    const auto flood = parse_flood(std::getenv("ZOLM_FLOOD"));
    if (requests.empty() && !flood) {
        if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
        return exit_code;
    }

    if (!mw::register_class("ZOLM_CLIENT_CLASS", client_proc)) {
        record("{\"error\":\"register\"}");
        return 90;
    }
    auto self = mw::create_window("ZOLM_CLIENT_CLASS", "ZOLM");
    if (!self) {
        record("{\"error\":" + quoted(self.error()) + "}");
        return 91;
    }
    if (const char* start_text = std::getenv("ZOLM_START_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(start_text)));
    std::optional<mw::Hwnd> launcher;
    for (int tries = 0; tries < 200 && !(launcher = find_launcher()); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!launcher) {
        record("{\"error\":\"launcher window not found\"}");
        return 92;
    }
    for (const auto& r : requests) {
        auto mark = r.find_first_of(":*");
        std::uint64_t id = std::stoull(r.substr(0, mark));
        std::string payload;
        if (mark != std::string::npos && r[mark] == ':') payload = r.substr(mark + 1);
        if (mark != std::string::npos && r[mark] == '*') payload.assign(std::stoul(r.substr(mark + 1)), 'w');
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
        const auto sent = std::chrono::steady_clock::now();
        auto result = mw::send_copy_data(*launcher, *self, id, bytes);
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                  sent);
        record("{\"request\":" + std::to_string(id) +
               ",\"result\":" + (result ? std::to_string(*result) : quoted(result.error())) +
               ",\"waited_us\":" + std::to_string(waited.count()) + "}");
    }
    if (flood) send_flood(*launcher, *self, *flood);
    if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
    mw::destroy_window(*self);
    if (g_record) std::fclose(g_record);
    return exit_code;
}

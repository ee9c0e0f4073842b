// The web host's server list: GET /gameserver/serverlist.json.
//
// Knobs:
//   serverlist.body TEXT   answer TEXT instead of the default list
//   serverlist.status N    answer status N with a short text body
//   serverlist.silent_ms MS  say nothing for MS milliseconds first (at most 30 s)
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "web_host_parts.h"

namespace velmor::testservice {

namespace {

// Two servers: one open with an address, one offline reached by host name.
constexpr const char* kDefaultServerList = R"({
  "servers": [
    {"id": 2800, "available": 1, "name": "Nordheim", "title": "Nordheim PvE", "population": "Low",
     "address": "127.0.0.1", "category": "PvE", "queue": "open", "port": 7801},
    {"id": 2801, "name": "Ostmark", "title": "Ostmark PvP", "host": "ostmark.localhost",
     "category": "PvP", "queue": "closed", "port": 7802, "unavailable_message": "Maintenance"}
  ],
  "sort_criterion": 3
})";

}  // namespace

void register_web_host_server_list(httplib::Server& server, ServiceContext& ctx) {
    server.Get("/gameserver/serverlist.json", [&ctx](const httplib::Request&, httplib::Response& res) {
        if (auto silent = ctx.knobs.get("serverlist.silent_ms")) {
            long ms = std::clamp(std::stol(*silent), 0L, 30000L);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        if (auto status = ctx.knobs.get("serverlist.status")) {
            res.status = std::stoi(*status);
            res.set_content("scripted status", "text/plain");
            return;
        }
        res.set_content(ctx.knobs.get_or("serverlist.body", kDefaultServerList), "application/json");
    });
}

}  // namespace velmor::testservice

#include "gamefiles/connection_check.h"

#include "net/client.h"

namespace velmor::gamefiles {

namespace {

// Only the status is wanted: the transfer ends as soon as the final head is in.
struct StatusOnly : net::Sink {
    bool head(const net::Head&) override { return false; }
    bool body(const char*, std::size_t) override { return true; }
};

}  // namespace

net::Limits connection_check_limits() {
    net::Limits limits;
    limits.total = std::chrono::milliseconds(10000);
    return limits;
}

core::Result<bool> check_server_connection(const std::string& file_server_url, const net::Limits& limits) {
    net::Request request(file_server_url);
    request.limits = limits;
    StatusOnly sink;
    auto answer = net::perform_once(request, sink);
    if (!answer) return core::err(answer.error());
    return answer->status >= 200 && answer->status <= 299;
}

}  // namespace velmor::gamefiles

// Fetching the server list from the web host and answering the client.
#include "core/json.h"
#include "game_log.h"
#include "http_reason.h"
#include "net/client.h"
#include "velmorlib/game/ipc.h"
#include "velmorlib/game/message_window.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/wire.h"

namespace velmorlib::game {

namespace {

// One GET: redirects followed, any encoding the HTTP library decodes.
core::Result<velmor::net::Answer> http_get(const std::string& url, const velmor::net::Limits& limits) {
    // A new client is made for every call; failures of creation and of the transfer both come back
    // as error strings naming the cause.
    auto client = velmor::net::Client::make();
    if (!client) return core::err("failed to create the HTTP client");
    velmor::net::Request request(url);
    request.accept_encoding = "*";
    request.limits = limits;
    auto answer = client->fetch(request);
    if (!answer) return core::err("error sending request for url (" + url + "): " + answer.error());
    return answer;
}

}  // namespace

// Caps the whole exchange at 10 seconds and sets kept_bytes to 16 MiB (16 << 20 = 16777216 bytes).
velmor::net::Limits server_list_limits() {
    velmor::net::Limits limits;
    limits.total = std::chrono::milliseconds(10000);
    limits.kept_bytes = std::uint64_t{16} << 20;
    return limits;
}

// Runs fetch, status check, JSON parse, reshaping and encoding in that order, stopping at the
// first error. Only 2xx statuses pass; a status without a known reason phrase is reported as
// "<unknown status code>".
core::Result<std::vector<std::uint8_t>> get_server_list(const ServerListSource& source) {
    auto answer = http_get(source.url, source.limits);
    if (!answer) return core::err(answer.error());
    if (answer->status < 200 || answer->status > 299) {
        auto phrase = reason_phrase(answer->status);
        return core::err("Unsuccessful HTTP response: " + std::to_string(answer->status) + " " +
                         std::string(phrase ? *phrase : "<unknown status code>"));
    }
    auto value = core::parse_json(answer->body);
    if (!value) return core::err("error decoding response body: " + value.error());
    // This overload reads the character counts from global state.
    auto list = parse_server_list(*value);
    if (!list) return core::err(list.error());
    std::vector<std::uint8_t> bytes;
    if (auto st = encode_server_list(*list, bytes); !st) return core::err(st.error());
    return bytes;
}

void handle_server_list_request(WindowHandle client, WindowHandle launcher, const ServerListSource& source,
                                std::optional<pid_t> client_process) {
    auto bytes = get_server_list(source);
    // A list that encodes but exceeds the copy-data limit is turned into an error here, so it
    // takes the fallback path below.
    if (bytes && bytes->size() > platform::msgwin::kMaxCopyDataBytes)
        bytes = core::err("The server list is too large to send: " + std::to_string(bytes->size()) + " bytes");
    if (!bytes) {
        // The client waits for reply 6 whatever happened, so it gets an empty
        // list with the defaults rather than nothing.
        log::error("Failed to get server list: " + bytes.error());
        send_response(client, launcher, SERVER_LIST_RESPONSE, fallback_server_list_bytes(), client_process);
        return;
    }
    send_response(client, launcher, SERVER_LIST_RESPONSE, *bytes, client_process);
}

}  // namespace velmorlib::game

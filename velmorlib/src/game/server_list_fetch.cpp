// Fetching the server list from the web host and answering the client.
#include <curl/curl.h>

#include <memory>

#include "game_log.h"
#include "http_reason.h"
#include "velmorlib/game/ipc.h"
#include "velmorlib/game/message_window.h"
#include "velmorlib/game/server_list.h"
#include "velmorlib/game/wire.h"

namespace velmorlib::game {


namespace {

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// One GET with a fresh handle: redirects followed up to nine in a row, only
// http and https, certificate checks on, the given limit on the whole request.
core::Result<HttpAnswer> http_get(const std::string& url, std::chrono::milliseconds timeout) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return core::err("failed to create the HTTP client");
    char error_text[CURL_ERROR_SIZE] = {0};
    HttpAnswer answer;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 9L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(rc);
        return core::err("error sending request for url (" + url + "): " + detail);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace

core::Result<std::vector<std::uint8_t>> get_server_list(const ServerListSource& source) {
    auto answer = http_get(source.url, source.timeout);
    if (!answer) return core::err(answer.error());
    if (answer->status < 200 || answer->status > 299) {
        auto phrase = reason_phrase(answer->status);
        return core::err("Unsuccessful HTTP response: " + std::to_string(answer->status) + " " +
                         std::string(phrase ? *phrase : "<unknown status code>"));
    }
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(answer->body);
    } catch (const nlohmann::json::exception& e) {
        return core::err(std::string("error decoding response body: ") + e.what());
    }
    auto list = parse_server_list(value);
    if (!list) return core::err(list.error());
    std::vector<std::uint8_t> bytes;
    if (auto st = encode_server_list(*list, bytes); !st) return core::err(st.error());
    return bytes;
}

void handle_server_list_request(WindowHandle client, WindowHandle launcher, const ServerListSource& source,
                                std::optional<pid_t> client_process) {
    auto bytes = get_server_list(source);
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

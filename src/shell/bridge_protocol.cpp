#include "shell/bridge_protocol.h"

#include <atomic>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/json.h"

namespace velmor::shell {

std::string dump_json(const json& value) { return core::dump_compact(value); }

core::Result<BridgeRequest> parse_request(std::string_view text, std::string_view token) {
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return core::err("not a bridge message");
    auto t = msg.find("token");
    if (t == msg.end() || !t->is_string()) return core::err("bridge message without token");
    const auto& given = t->get_ref<const std::string&>();
    if (given.size() != token.size() || CRYPTO_memcmp(given.data(), token.data(), token.size()) != 0)
        return core::err("bridge message with a wrong token");
    auto kind = msg.find("kind");
    auto id = msg.find("id");
    if (kind == msg.end() || !kind->is_string() || id == msg.end() || !id->is_number_unsigned())
        return core::err("bridge message without kind or id");
    BridgeRequest req;
    req.kind = kind->get<std::string>();
    req.id = id->get<std::uint64_t>();
    if (req.kind == "invoke") {
        auto cmd = msg.find("cmd");
        if (cmd == msg.end() || !cmd->is_string()) return core::err("invoke without a command name");
        if (!msg.contains("args")) msg["args"] = json::object();
    }
    req.body = std::move(msg);
    return req;
}

std::string answer_message(std::uint64_t id, const commands::Answer& answer) {
    json m = json::object();
    m["kind"] = "answer";
    m["id"] = id;
    m["ok"] = answer.ok();
    if (answer.ok()) m["value"] = *answer;
    else m["error"] = answer.error();
    return dump_json(m);
}

// Written straight into one text, with room for a progress event's payload:
// an event is sent per hashed file, and copying its payload into a message
// object first cost more than the rest of its road to the page.
std::string event_message(const std::string& event, const json& payload) {
    std::string text;
    text.reserve(256);
    text += R"({"kind":"event","event":)";
    core::append_compact_string(text, event);
    text += R"(,"payload":)";
    core::append_compact(text, payload);
    text += '}';
    return text;
}

std::string random_hex_token() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace velmor::shell

namespace velmor::shell {

namespace {

struct AnswerOnce {
    PageQueue& queue;
    int window;
    std::uint64_t id;
    std::atomic<bool> done{false};

    AnswerOnce(PageQueue& q, int w, std::uint64_t i) : queue(q), window(w), id(i) {}

    void answer(const commands::Answer& a) {
        if (done.exchange(true)) return;
        queue.push(window, answer_message(id, a));
    }
    ~AnswerOnce() { answer(core::err("the command ended without an answer")); }
};

}  // namespace

commands::Resolver make_resolver(PageQueue& queue, int window, std::uint64_t id) {
    auto once = std::make_shared<AnswerOnce>(queue, window, id);
    return [once](const commands::Answer& a) { once->answer(a); };
}

}  // namespace velmor::shell

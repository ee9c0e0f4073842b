/*
 * Encodes and decodes the bridge protocol's JSON. Incoming text first has lone escaped UTF-16
 * surrogates replaced, and is then parsed. It must carry the run's token, compared in constant
 * time, plus a string kind and an unsigned id; an invoke also needs a string cmd and gets an empty
 * args object if it has none. Answers and events are written as compact JSON. make_resolver wraps
 * each call in one shared once-only object, which pushes the first answer to the page queue and
 * pushes an error if every copy is dropped unanswered.
 */
#include "shell/bridge_protocol.h"

#include <atomic>
#include <charconv>
#include <memory>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/json.h"

namespace velmor::shell {

std::string dump_json(const json& value) { return core::dump_compact(value); }

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    const char* digits = text.data() + at + 2;
    const auto [end, ec] = std::from_chars(digits, digits + 4, unit, 16);
    if (ec != std::errc() || end != digits + 4) return std::nullopt;
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const auto unit = escaped_unit(text, i);
        if (!unit) {
            // Any other escape, "\\" among them, is kept whole, so its second
            // character never starts an escape of its own.
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            if (const auto next = escaped_unit(text, i + 6); next && is_low_surrogate(*next)) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) out += "\\ufffd";
        else out.append(text.substr(i, 6));
        i += 6;
    }
    return out;
}

core::Result<BridgeRequest> parse_request(std::string_view text, std::string_view token) {
    auto parsed = core::parse_json(replace_lone_surrogates(text));
    if (!parsed) return core::err("not a bridge message: " + parsed.error());
    json& msg = *parsed;
    if (!msg.is_object()) return core::err("not a bridge message");
    auto t = msg.find("token");
    if (t == msg.end() || !t->is_string()) return core::err("bridge message without token");
    const auto& given = t->get_ref<const std::string&>();
    // The lengths are compared first because CRYPTO_memcmp compares a fixed count; its time does
    // not depend on where the two texts differ.
    if (given.size() != token.size() || CRYPTO_memcmp(given.data(), token.data(), token.size()) != 0)
        return core::err("bridge message with a wrong token");
    auto kind = msg.find("kind");
    auto id = msg.find("id");
    // is_number_unsigned refuses negative and fractional ids, so only whole numbers of zero or
    // more pass.
    if (kind == msg.end() || !kind->is_string() || id == msg.end() || !id->is_number_unsigned())
        return core::err("bridge message without kind or id");
    BridgeRequest req;
    req.kind = kind->get<std::string>();
    req.id = id->get<std::uint64_t>();
    if (req.kind == "invoke") {
        auto cmd = msg.find("cmd");
        if (cmd == msg.end() || !cmd->is_string()) return core::err("invoke without a command name");
        // The invoke handler reads body["args"], so a missing args becomes {} here.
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
    // Exactly one of value and error is set, and ok tells the page which one.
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
    // When the generator fails the token is empty; run() then sees the wrong length and refuses to
    // start.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // Each byte gives two digits, high nibble first: 0xA7 gives "a7", so 16 bytes make 32
        // digits.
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
        // exchange lets only the first caller through, even across threads; later answers, the
        // destructor's included, stop here.
        if (done.exchange(true)) return;
        queue.push(window, answer_message(id, a));
    }
    // Runs when the last copy of the resolver is destroyed; if nothing answered before, the page
    // receives this error.
    ~AnswerOnce() { answer(core::err("the command ended without an answer")); }
};

}  // namespace

commands::Resolver make_resolver(PageQueue& queue, int window, std::uint64_t id) {
    auto once = std::make_shared<AnswerOnce>(queue, window, id);
    // Every copy of the returned resolver shares the one AnswerOnce.
    return [once](const commands::Answer& a) { once->answer(a); };
}

}  // namespace velmor::shell

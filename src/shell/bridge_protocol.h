#pragma once
// The messages between the page's bridge script and the shell. Requests come
// as JSON text carrying the run's token; answers and events go back as JSON
// objects delivered in batches.
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/invocation.h"
#include "core/result.h"

namespace velmor::shell {

using commands::json;

struct BridgeRequest {  // NOLINT(bugprone-exception-escape): copying the JSON body may throw, as it should
    std::string kind;   // "invoke", "minimize", "close", "startDragging", "toggleMaximize", "message", "open"
    std::uint64_t id = 0;
    json body;  // the whole message
};

// Fails when the text is not a JSON object of the protocol or its token is
// not this run's. A lone UTF-16 surrogate in the text (page code that cut a
// string inside an emoji) is read as U+FFFD, so the call is still answered.
core::Result<BridgeRequest> parse_request(std::string_view text, std::string_view token);

// JSON text with every "\uXXXX" escape of a lone surrogate made "\ufffd";
// escaped surrogate pairs and everything else stay as they are.
std::string replace_lone_surrogates(std::string_view text);

std::string answer_message(std::uint64_t id, const commands::Answer& answer);
std::string event_message(const std::string& event, const json& payload);

// A fresh random value of 32 hexadecimal digits (the run's token, the name
// under which answers are delivered).
std::string random_hex_token();

// Writes JSON that may hold text from outside (file names): bytes that are not
// UTF-8 become U+FFFD instead of failing.
std::string dump_json(const json& value);

}  // namespace velmor::shell

#include "shell/page_queue.h"

namespace velmor::shell {

// The resolver of one page call: the first answer is queued for `window`,
// later ones are ignored, and a call whose resolver is dropped unanswered is
// rejected rather than left pending for ever.
commands::Resolver make_resolver(PageQueue& queue, int window, std::uint64_t id);

}  // namespace velmor::shell

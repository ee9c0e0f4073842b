#include "net/sink.h"

#include <algorithm>

namespace velmor::net {

namespace {

// Spare bytes at the end of the room spare the JSON reader a copy of its own
// (it wants that much padding behind the text).
constexpr std::size_t kSpare = 64;

}  // namespace

// Room for all of the body once its length is known: grown piece by piece, a
// list of some megabytes is copied over and over into memory that is new
// each time. A length counts only when it is what will be kept: an encoded
// body grows as one without a length does.
bool MemorySink::head(const Head& head) {
    constexpr std::uint64_t kLargestReserve = std::uint64_t{256} << 20;
    if (!head.content_length || head.encoded) return true;
    if (cap_ && *head.content_length > cap_) {
        over_cap_ = true;
        return false;
    }
    if (*head.content_length > 0 && *head.content_length <= kLargestReserve)
        text_.reserve(static_cast<std::size_t>(*head.content_length) + kSpare);
    return true;
}

// While the text moves to larger room, the old room and the new are both
// held: doubling up to the cap would hold about one and a half times it,
// and room grown past the cap would hold twice it for good. So room doubles
// only while it stays within a sixteenth of the cap; beyond that it takes
// the cap at once, and what is ever held is the cap and a sixteenth. Room
// that is never written to costs address space, not memory.
void MemorySink::make_room(std::size_t needed) {
    const auto cap = static_cast<std::size_t>(cap_);
    std::size_t room = std::max(needed, 2 * text_.capacity());
    if (room > cap / 16) room = cap;
    text_.reserve(room + kSpare);
}

bool MemorySink::body(const char* data, std::size_t size) {
    if (cap_ && size > cap_ - text_.size()) {
        over_cap_ = true;
        return false;
    }
    if (cap_ && text_.size() + size + kSpare > text_.capacity()) make_room(text_.size() + size);
    text_.append(data, size);
    return true;
}

std::optional<std::string> MemorySink::refusal() const {
    if (!over_cap_) return std::nullopt;
    return "the answer is larger than " + std::to_string(cap_) + " bytes";
}

}  // namespace velmor::net

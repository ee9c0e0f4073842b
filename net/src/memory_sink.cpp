#include "net/sink.h"

#include <algorithm>

namespace velmor::net {

// Room for all of the body once its length is known: grown piece by piece, a
// list of some megabytes is copied over and over into memory that is new
// each time. The spare bytes at the end spare the JSON reader a copy of its
// own (it wants that much padding behind the text).
bool MemorySink::head(const Head& head) {
    constexpr std::uint64_t kLargestReserve = std::uint64_t{256} << 20;
    constexpr std::size_t kSpare = 64;
    if (!head.content_length) return true;
    // An announced length counts only when it is what will be kept.
    if (cap_ && !head.encoded && *head.content_length > cap_) {
        over_cap_ = true;
        return false;
    }
    if (*head.content_length > 0 && *head.content_length <= kLargestReserve)
        text_.reserve(static_cast<std::size_t>(cap_ ? std::min(*head.content_length, cap_) : *head.content_length) +
                      kSpare);
    return true;
}

bool MemorySink::body(const char* data, std::size_t size) {
    if (cap_ && size > cap_ - text_.size()) {
        over_cap_ = true;
        return false;
    }
    text_.append(data, size);
    return true;
}

std::optional<std::string> MemorySink::refusal() const {
    if (!over_cap_) return std::nullopt;
    return "the answer is larger than " + std::to_string(cap_) + " bytes";
}

}  // namespace velmor::net

#include "net/sink.h"

namespace velmor::net {

// Room for all of the body once its length is known: grown piece by piece, a
// list of some megabytes is copied over and over into memory that is new
// each time. The spare bytes at the end spare the JSON reader a copy of its
// own (it wants that much padding behind the text).
bool MemorySink::head(const Head& head) {
    constexpr std::uint64_t kLargestReserve = std::uint64_t{256} << 20;
    constexpr std::size_t kSpare = 64;
    if (head.content_length && *head.content_length > 0 && *head.content_length <= kLargestReserve)
        text_.reserve(static_cast<std::size_t>(*head.content_length) + kSpare);
    return true;
}

bool MemorySink::body(const char* data, std::size_t size) {
    text_.append(data, size);
    return true;
}

}  // namespace velmor::net

#pragma once
// Where the answer to a request goes: the final head first, then the body in
// the pieces it arrives in.
#include <cstdint>
#include <optional>
#include <string>

namespace velmor::net {

// A head is final when curl will not follow it: not 1xx and, when redirects
// are followed, not a redirect with a target.
struct Head {
    long status = 0;
    std::optional<std::uint64_t> content_length;
};

class Sink {
public:
    virtual ~Sink() = default;
    // False ends the transfer here; the request then answers this head.
    virtual bool head(const Head&) { return true; }
    // False ends the transfer with curl's write error.
    virtual bool body(const char* data, std::size_t size) = 0;
};

// The whole body in memory.
class MemorySink : public Sink {
public:
    bool head(const Head& head) override;
    bool body(const char* data, std::size_t size) override;
    std::string& text() { return text_; }

private:
    std::string text_;
};

}  // namespace velmor::net

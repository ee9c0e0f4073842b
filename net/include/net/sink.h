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
    // The body comes with a Content-Encoding that curl decodes: its length
    // above is not what the sink will be given.
    bool encoded = false;
};

class Sink {
public:
    virtual ~Sink() = default;
    // False ends the transfer here; the request then answers this head,
    // unless `refusal` names a reason.
    virtual bool head(const Head&) { return true; }
    // False ends the transfer with curl's write error, or with `refusal`.
    virtual bool body(const char* data, std::size_t size) = 0;
    // Why the sink ended the transfer, when that is a failure of the request.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

// The whole body in memory, at most `cap` decoded bytes (0: no cap); a
// longer answer fails the request as soon as it shows.
class MemorySink : public Sink {
public:
    explicit MemorySink(std::uint64_t cap = 0) : cap_(cap) {}
    bool head(const Head& head) override;
    bool body(const char* data, std::size_t size) override;
    std::optional<std::string> refusal() const override;
    std::string& text() { return text_; }

private:
    std::uint64_t cap_;
    bool over_cap_ = false;
    std::string text_;
};

}  // namespace velmor::net

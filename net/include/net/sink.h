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
    // False ends the transfer with curl's write error, with `refusal`, or,
    // when `had_enough` says so, as an answer of its head.
    virtual bool body(const char* data, std::size_t size) = 0;
    // Why the sink ended the transfer, when that is a failure of the request.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
    // The sink ended the transfer in the body because it wants no more of
    // it, which is no failure. The connection goes with the transfer.
    virtual bool had_enough() const { return false; }
};

// The whole body in memory, at most `cap` decoded bytes (0: no cap); a
// longer answer fails the request as soon as it shows. Under a cap, what it
// holds at its peak stays near the cap, however the body comes.
class MemorySink : public Sink {
public:
    explicit MemorySink(std::uint64_t cap = 0) : cap_(cap) {}
    bool head(const Head& head) override;
    bool body(const char* data, std::size_t size) override;
    std::optional<std::string> refusal() const override;
    std::string& text() { return text_; }

private:
    void make_room(std::size_t needed);
    std::uint64_t cap_;
    bool over_cap_ = false;
    std::string text_;
};

// A body that nobody reads. One of at most `cap` bytes is taken in whole,
// so that its connection can carry the next request; a longer one ends the
// transfer once that much has come (or at its head, when the head announces
// it), since reading it all would take as long as the server likes.
class DiscardSink : public Sink {
public:
    explicit DiscardSink(std::uint64_t cap) : cap_(cap) {}
    bool head(const Head& head) override;
    bool body(const char* data, std::size_t size) override;
    bool had_enough() const override { return had_enough_; }

private:
    std::uint64_t cap_;
    std::uint64_t taken_ = 0;
    bool had_enough_ = false;
};

}  // namespace velmor::net

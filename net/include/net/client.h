#pragma once
// One curl handle that carries requests one after another. Its connection
// cache and, when asked for, its cookie store last as long as it does.
#include <memory>
#include <string>

#include "core/result.h"
#include "net/request.h"
#include "net/sink.h"

namespace velmor::net {

struct Answer {
    long status = 0;
    std::string content_type;
    std::string location;  // the redirect target, when the head named one
    // Filled by `fetch` only; decoded when it came compressed, and at most
    // the request's `kept_bytes`.
    std::string body;
    // A sink ended the transfer at the final head.
    bool stopped_at_head = false;
};

class Client {
public:
    struct Options {
        bool cookies = false;  // in memory only
    };
    // Fails with curl's description when no handle can be made.
    static core::Result<Client> make(Options options);
    static core::Result<Client> make() { return make(Options{}); }
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    // The error is curl's text for a failed transfer, the sink's refusal, or
    // the stall watch's or the floor's.
    core::Result<Answer> perform(const Request& request, Sink& sink);
    // The whole body, whatever the status; a longer one than the limits keep
    // fails the request.
    core::Result<Answer> fetch(const Request& request);

    struct Handle;

private:
    explicit Client(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

// One request on a handle of its own, dropped with it.
core::Result<Answer> perform_once(const Request& request, Sink& sink);
core::Result<Answer> fetch_once(const Request& request);

}  // namespace velmor::net

#pragma once
// A connection cache that requests made on different handles, from any
// thread, share, so that a run of many small transfers does not connect anew
// for each.
#include <memory>

namespace velmor::net {

class ConnectionCache {
public:
    ConnectionCache();
    ~ConnectionCache();
    ConnectionCache(const ConnectionCache&) = delete;
    ConnectionCache& operator=(const ConnectionCache&) = delete;

    struct Share;
    // Null when no cache could be made: each request then connects on its own.
    Share* share() const { return share_.get(); }

private:
    std::unique_ptr<Share> share_;
};

}  // namespace velmor::net

#pragma once
// What the requests of one download run share: one curl handle, kept from
// file to file, and a connection cache, so a run of many small files neither
// connects nor sets up a transfer anew for each; and the sweep of the
// leftovers in the folders the run writes to.
#include <optional>
#include <utility>

#include "core/result.h"
#include "downloads/download_target.h"
#include "net/client.h"
#include "net/connection_cache.h"

namespace velmor::downloads {

class DownloadSession {
public:
    DownloadSession();
    // On the run's handle (a handle of its own when none could be made),
    // over the run's connections.
    core::Result<net::Answer> perform(net::Request request, net::Sink& sink);
    // Leftovers are swept only once the run knows its hash list: until then
    // any name of the pattern may be a listed file.
    void sweep_leftovers(LeftoverSweep sweep) { leftovers_.emplace(std::move(sweep)); }
    void sweep(int dirfd) {
        if (leftovers_) leftovers_->sweep(dirfd);
    }

private:
    net::ConnectionCache connections_;
    std::optional<net::Client> client_;
    std::optional<LeftoverSweep> leftovers_;
};

}  // namespace velmor::downloads

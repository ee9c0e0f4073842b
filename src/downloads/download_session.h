#pragma once
// What the requests of one download run share: one curl handle, kept from
// file to file, and a connection cache, so a run of many small files neither
// connects nor sets up a transfer anew for each; and the folders whose
// leftovers the run has already swept.
#include <optional>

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
    LeftoverSweep& leftovers() { return leftovers_; }

private:
    net::ConnectionCache connections_;
    std::optional<net::Client> client_;
    LeftoverSweep leftovers_;
};

}  // namespace velmor::downloads

#pragma once
// One connection cache shared by the requests of a download run, so a run
// of many small files does not connect anew for each, and the folders whose
// leftovers the run has already swept.
#include "downloads/download_target.h"
#include "net/connection_cache.h"

namespace velmor::downloads {

class DownloadSession {
public:
    const net::ConnectionCache& connections() const { return connections_; }
    LeftoverSweep& leftovers() { return leftovers_; }

private:
    net::ConnectionCache connections_;
    LeftoverSweep leftovers_;
};

}  // namespace velmor::downloads

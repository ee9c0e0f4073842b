#pragma once
// One connection cache shared by the requests of a download run, so a run
// of many small files does not connect anew for each, and the folders whose
// leftovers the run has already swept.
#include <mutex>

#include "downloads/download_target.h"
#include "net/request.h"

namespace velmor::downloads {

class DownloadSession {
public:
    DownloadSession();
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;
    // The connection cache for each request of the run; null when curl
    // could not make one.
    CURLSH* share() const { return share_; }
    LeftoverSweep& leftovers() { return leftovers_; }

private:
    CURLSH* share_;
    std::mutex mu_;
    LeftoverSweep leftovers_;
};

}  // namespace velmor::downloads

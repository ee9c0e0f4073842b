#pragma once
// One connection cache shared by the requests of a download run, so a run
// of many small files does not connect anew for each, and the folders whose
// leftovers the run has already swept.
#include <mutex>

#include "gamefiles/download_target.h"
#include "gamefiles/http_client.h"

namespace velmor::gamefiles {

class DownloadSession {
public:
    DownloadSession();
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;
    void attach(CURL* easy) const;
    LeftoverSweep& leftovers() { return leftovers_; }

private:
    CURLSH* share_;
    std::mutex mu_;
    LeftoverSweep leftovers_;
};

}  // namespace velmor::gamefiles

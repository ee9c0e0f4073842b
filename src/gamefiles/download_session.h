#pragma once
// One connection cache shared by the requests of a download run, so a run
// of many small files does not connect anew for each.
#include <mutex>

#include "gamefiles/http_client.h"

namespace velmor::gamefiles {

class DownloadSession {
public:
    DownloadSession();
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;
    void attach(CURL* easy) const;

private:
    CURLSH* share_;
    std::mutex mu_;
};

}  // namespace velmor::gamefiles

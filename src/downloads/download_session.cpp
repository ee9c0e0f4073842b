#include "downloads/download_session.h"

#include <curl/curl.h>

namespace velmor::downloads {

DownloadSession::DownloadSession() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(
        share_, CURLSHOPT_LOCKFUNC,
        +[](CURL*, curl_lock_data, curl_lock_access, void* self) { static_cast<DownloadSession*>(self)->mu_.lock(); });
    curl_share_setopt(
        share_, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data, void* self) { static_cast<DownloadSession*>(self)->mu_.unlock(); });
}

DownloadSession::~DownloadSession() {
    if (share_) curl_share_cleanup(share_);
}

}  // namespace velmor::downloads

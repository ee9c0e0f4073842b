#include "net/connection_cache.h"

#include "connection_share.h"

namespace velmor::net {

ConnectionCache::ConnectionCache() {
    CURLSH* handle = curl_share_init();
    if (!handle) return;
    share_ = std::make_unique<Share>();
    share_->handle = handle;
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, share_.get());
    curl_share_setopt(
        handle, CURLSHOPT_LOCKFUNC,
        +[](CURL*, curl_lock_data, curl_lock_access, void* share) { static_cast<Share*>(share)->mu.lock(); });
    curl_share_setopt(
        handle, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data, void* share) { static_cast<Share*>(share)->mu.unlock(); });
}

ConnectionCache::~ConnectionCache() {
    if (share_) curl_share_cleanup(share_->handle);
}

}  // namespace velmor::net

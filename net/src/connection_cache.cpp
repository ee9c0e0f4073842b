/*
 * Creates one curl share handle that pools connections and TLS sessions across easy handles. It
 * guards each kind of shared data with its own mutex, so transfers on any thread can use it.
 */
#include "net/connection_cache.h"

#include "connection_share.h"

namespace velmor::net {

namespace {

std::mutex& lock_of(void* share, curl_lock_data data) {
    auto& locks = static_cast<ConnectionCache::Share*>(share)->locks;
    // A kind beyond the array's size falls back to the slot for CURL_LOCK_DATA_SHARE.
    return locks[static_cast<std::size_t>(data) < locks.size() ? data : CURL_LOCK_DATA_SHARE];
}

}  // namespace

ConnectionCache::ConnectionCache() {
    CURLSH* handle = curl_share_init();
    if (!handle) return;
    share_ = std::make_unique<Share>();
    share_->handle = handle;
    curl_share_setopt(handle, CURLSHOPT_USERDATA, share_.get());
    curl_share_setopt(
        handle, CURLSHOPT_LOCKFUNC,
        +[](CURL*, curl_lock_data data, curl_lock_access, void* share) { lock_of(share, data).lock(); });
    curl_share_setopt(
        handle, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* share) { lock_of(share, data).unlock(); });
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    // A connection made anew (the server closed the last one) resumes the
    // TLS session instead of a full handshake.
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionCache::~ConnectionCache() {
    if (share_) curl_share_cleanup(share_->handle);
}

}  // namespace velmor::net

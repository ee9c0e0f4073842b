#pragma once
// The curl share behind a ConnectionCache, for the handles that use it.
#include <array>
#include <mutex>

#include <curl/curl.h>

#include "net/connection_cache.h"

namespace velmor::net {

struct ConnectionCache::Share {
    CURLSH* handle = nullptr;
    // One lock per kind of shared data, as curl may hold one kind while it
    // asks for another.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

}  // namespace velmor::net

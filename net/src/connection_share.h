#pragma once
// The curl share behind a ConnectionCache, for the handles that use it.
#include <mutex>

#include <curl/curl.h>

#include "net/connection_cache.h"

namespace velmor::net {

struct ConnectionCache::Share {
    CURLSH* handle = nullptr;
    std::mutex mu;
};

}  // namespace velmor::net

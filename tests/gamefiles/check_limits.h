// The connection check's own limits with a chosen bound on the whole check,
// for the tests that let a server stall.
#pragma once

#include <chrono>

#include "gamefiles/connection_check.h"

namespace velmor::gamefiles::testing {

inline net::Limits within(std::chrono::milliseconds total) {
    net::Limits limits = connection_check_limits();
    limits.total = total;
    return limits;
}

}  // namespace velmor::gamefiles::testing

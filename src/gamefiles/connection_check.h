#pragma once
// Whether the game file server answers: one GET of its base address.
#include <string>

#include "core/result.h"
#include "net/request.h"

namespace velmor::gamefiles {

// The bounds every request has, and 10 seconds for the whole check.
net::Limits connection_check_limits();

// True for a final status of 2xx, false for any other; the client's error
// text when no answer head arrives within the limits.
core::Result<bool> check_server_connection(const std::string& file_server_url,
                                           const net::Limits& limits = connection_check_limits());

}  // namespace velmor::gamefiles

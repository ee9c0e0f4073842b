#pragma once
// Whether the game file server answers: one GET of its base address.
#include <chrono>
#include <string>

#include "core/result.h"

namespace velmor::gamefiles {

inline constexpr std::chrono::milliseconds kConnectionCheckLimit{10000};

// True for a final status of 2xx, false for any other; the client's error
// text when no answer head arrives within `limit`.
core::Result<bool> check_server_connection(const std::string& file_server_url,
                                           std::chrono::milliseconds limit = kConnectionCheckLimit);

}  // namespace velmor::gamefiles

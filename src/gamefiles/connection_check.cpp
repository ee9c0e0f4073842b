#include "gamefiles/connection_check.h"

#include "gamefiles/http_client.h"

namespace velmor::gamefiles {

core::Result<bool> check_server_connection(const std::string& file_server_url, std::chrono::milliseconds limit) {
    auto status = http_get_status(file_server_url, limit);
    if (!status) return core::err(status.error());
    return *status >= 200 && *status <= 299;
}

}  // namespace velmor::gamefiles

#pragma once
#include <string>

namespace velmor::shell {

inline constexpr const char* kAppScheme = "velmor";
inline constexpr const char* kAppOrigin = "velmor://localhost";
inline constexpr const char* kMessageHandler = "velmor";

// The script injected at document start into the top frame: defines the
// page's `window.velmor` bridge. `token` goes with every message to the
// shell; answers and events arrive through `window[deliver_name](batch)`.
std::string bridge_script(const std::string& token, const std::string& deliver_name);

}  // namespace velmor::shell

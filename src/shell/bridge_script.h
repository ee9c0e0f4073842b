#pragma once
#include <string>
#include <string_view>

namespace velmor::shell {

inline constexpr const char* kAppScheme = "velmor";
inline constexpr const char* kAppOrigin = "velmor://localhost";
inline constexpr const char* kMessageHandler = "velmor";

// The script injected at document start into the top frame: defines the
// page's `window.velmor` bridge. `token` goes with every message to the
// shell; answers and events arrive through `window[deliver_name](batch)`.
std::string bridge_script(const std::string& token, const std::string& deliver_name);

// The script as it is compiled in from bridge_script.js, placeholders unfilled.
std::string_view bridge_script_source();

}  // namespace velmor::shell

#pragma once
#include "session/login.h"

namespace velmor::session {
// The five account-site addresses of the compiled-in service configuration,
// read in the order the sign-in uses them.
SignInEndpoints endpoints_from_config();
}  // namespace velmor::session

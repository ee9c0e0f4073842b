#pragma once
// The process's limit on open descriptors. A desktop session starts
// programs with a soft limit (often 1,024) far below the hard one; every
// connection to a message window costs its owner one, so a process that
// serves windows lifts it at start.
#include <sys/resource.h>

#include "core/result.h"

namespace platform {

// Lifts the soft limit on open descriptors to the hard limit. Gives the soft
// limit now in force, or the system's description of the failure.
core::Result<rlim_t> raise_descriptor_limit();

}  // namespace platform

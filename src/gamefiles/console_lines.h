#pragma once
// The console-line writer under the names the download code still uses.
#include "core/console_lines.h"

namespace velmor::gamefiles {

using core::err_line;
using core::out_line;

}  // namespace velmor::gamefiles

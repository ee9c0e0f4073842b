#pragma once
// Whole lines on standard output or standard error, flushed at once, so lines
// written from several threads never interleave.
#include <string_view>

namespace velmor::gamefiles {

void out_line(std::string_view line);
void err_line(std::string_view line);

}  // namespace velmor::gamefiles

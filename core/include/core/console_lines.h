#pragma once
// Whole lines on standard output or standard error, flushed at once, so lines
// written from several threads never interleave.
#include <cstdio>
#include <string_view>

namespace core {

void write_line(std::FILE* stream, std::string_view line);
void out_line(std::string_view line);
void err_line(std::string_view line);

}  // namespace core

/*
 * Writes each line with its newline in one fwrite to stdout or stderr and flushes at once, so a
 * line is out before the call returns.
 */
#include "gamefiles/console_lines.h"

#include <cstdio>
#include <string>

namespace velmor::gamefiles {

namespace {

void write_line(std::FILE* f, std::string_view line) {
    std::string s(line);
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

}  // namespace

void out_line(std::string_view line) { write_line(stdout, line); }
void err_line(std::string_view line) { write_line(stderr, line); }

}  // namespace velmor::gamefiles

/*
 * Each line is built together with its newline in one buffer, written by a single fwrite and
 * flushed at once, so a line reaches the stream in one stdio call.
 */
#include "core/console_lines.h"

#include <string>

namespace core {

void write_line(std::FILE* stream, std::string_view line) {
    std::string s(line);
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), stream);
    std::fflush(stream);
}

void out_line(std::string_view line) { write_line(stdout, line); }
void err_line(std::string_view line) { write_line(stderr, line); }

}  // namespace core

#pragma once
// Failures that leave nothing to run with (start-up, compiled-in data): the
// message goes to standard error and the process ends with status 101.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace core {

[[noreturn]] inline void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace core

#pragma once
// A run's duration as the summary line shows it: in the largest of s, ms, µs
// and ns in which it is at least 1, with as many decimals as it takes down to
// the nanosecond and no trailing zeros: 2.5s, 740ms, 3s, 1.000001s, 15ns.
#include <chrono>
#include <string>

namespace velmor::hashlist {

std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace velmor::hashlist

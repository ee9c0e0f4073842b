/*
 * Writes a duration in the largest unit it fills, with its remainder given exactly to the
 * nanosecond.
 */
#include "hashlist/hash_list_elapsed.h"

#include <cstdint>
#include <string_view>

namespace velmor::hashlist {

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    // A negative duration counts as zero, which comes out as "0ns".
    const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
    struct Unit {
        std::uint64_t size;  // nanoseconds in one unit
        int digits;          // decimals down to the nanosecond
        std::string_view symbol;
    };
    static constexpr Unit kUnits[] = {{1'000'000'000, 9, "s"},
                                      {1'000'000, 6, "ms"},
                                      {1'000, 3, "\u00b5s"},
                                      {1, 0, "ns"}};
    for (const Unit& u : kUnits) {
        // The nanosecond unit is never skipped, so anything under a microsecond, zero included,
        // ends there.
        if (ns < u.size && u.size != 1) continue;
        std::string text = std::to_string(ns / u.size);
        if (const std::uint64_t rest = ns % u.size; rest != 0) {
            std::string frac = std::to_string(rest);
            // Restores the leading zeros lost by to_string and then drops the trailing ones. For
            // 1'500'000'000 ns the remainder 500000000 becomes "5", giving "1.5s". For 2'000'001
            // ns the remainder 1 becomes "000001", giving "2.000001ms".
            frac.insert(0, static_cast<std::size_t>(u.digits) - frac.size(), '0');
            frac.erase(frac.find_last_not_of('0') + 1);
            text += "." + frac;
        }
        return text += u.symbol;
    }
    return "0ns";
}

}  // namespace velmor::hashlist

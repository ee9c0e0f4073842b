#pragma once
// Property checks inside fuzz targets: a broken property is a fault, so it
// stops the run with the input saved, exactly as a crash does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velmor::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, what, detail.c_str());
    std::abort();
}

// Bytes shown with non-printable ones escaped, for the failure report.
inline std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace velmor::fuzz

#define FUZZ_CHECK(cond, detail)                                              \
    do {                                                                      \
        if (!(cond)) ::velmor::fuzz::fail(__FILE__, __LINE__, #cond, detail); \
    } while (0)

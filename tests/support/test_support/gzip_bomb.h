#pragma once
// A gzip body that inflates to far more than it weighs: `size` bytes of
// blanks and then `tail`, compressed piece by piece, so that making a bomb
// of a gigabyte takes no gigabyte. Link ZLIB::ZLIB.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace test_support {

inline std::string gzip_padded(std::uint64_t size, const std::string& tail) {
    z_stream z{};
    // 16 + 15: a gzip wrapper around a deflate stream with the largest window.
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    char buf[64 * 1024];
    const std::string blanks(1 << 20, ' ');
    auto feed = [&](const char* data, std::size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (std::uint64_t left = size - tail.size(); left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, blanks.size()));
        feed(blanks.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    feed(tail.data(), tail.size(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

}  // namespace test_support

/*
 * Checks that PieceDigest, fed a length in chunks, gives the same hex digest as one Sha256 over
 * those bytes, for lengths at and around the 1 MiB piece size and chunks smaller, equal and larger
 * than a piece.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "downloads/piece_digest.h"
#include "gamefiles/file_hash.h"

namespace velmor::downloads {
namespace {

TEST(PieceDigest, MatchesTheDigestWhateverTheChunksAndLength) {
    constexpr std::size_t kPiece = 1024 * 1024;
    std::string data(kPiece * 9 + 12345, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, data.size()}) {
        for (std::size_t chunk : {std::size_t{1000}, std::size_t{16384}, kPiece, 3 * kPiece + 7}) {
            // Thousand-byte chunks are tried only up to two pieces, which bounds the count of
            // update calls.
            if (chunk == 1000 && length > 2 * kPiece) continue;
            gamefiles::Sha256 whole;
            whole.update(data.data(), length);
            PieceDigest pieces;
            for (std::size_t at = 0; at < length; at += chunk)
                pieces.update(data.data() + at, std::min(chunk, length - at));
            EXPECT_EQ(pieces.hex_digest(), whole.hex_digest()) << length << " in chunks of " << chunk;
        }
    }
    // Dropped half way, as a failed download drops it: no digest, no wait.
    PieceDigest dropped;
    // hex_digest is never called; the digest is destroyed at the end of scope.
    dropped.update(data.data(), data.size());
}

}  // namespace
}  // namespace velmor::downloads

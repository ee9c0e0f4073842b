#pragma once
// The SHA-256 of a stream that arrives piece by piece, worked out on a second
// thread beside the receiving one, so that a large download is verified while
// it is received rather than after. The received bytes are copied into a few
// pieces of fixed size that are handed over in order; the receiver waits only
// when every piece is still being hashed. A stream that never fills one piece
// is hashed on the calling thread at the end, with no thread started.
#include <cstddef>
#include <memory>
#include <string>

namespace velmor::downloads {

class PieceDigest {
public:
    PieceDigest();
    ~PieceDigest();
    PieceDigest(PieceDigest&&) noexcept;
    PieceDigest& operator=(PieceDigest&&) = delete;
    PieceDigest(const PieceDigest&) = delete;
    PieceDigest& operator=(const PieceDigest&) = delete;

    void update(const void* data, std::size_t size);
    // Lower-case hex of the digest of everything given; the object is spent
    // afterwards.
    std::string hex_digest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::downloads

/*
 * Impl keeps one piece being filled on the caller's thread and a queue of full pieces that a
 * hasher thread, started at the first hand-over, feeds to SHA-256 in stream order; hashed buffers
 * go to a spare list for reuse. in_flight bounds the full pieces outstanding, so the caller blocks
 * in hand_over only when all kPieces are queued or being hashed. hex_digest hands over the partial
 * piece, sets closing and joins; the destructor also sets abandoned, so the hasher leaves without
 * finishing.
 */
#include "downloads/piece_digest.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gamefiles/file_hash.h"

namespace velmor::downloads {

namespace {

// Large enough that the hand-over costs nothing beside the hashing, few
// enough that a download holds at most a few MiB of received bytes.
constexpr std::size_t kPieceSize = 1024 * 1024;
constexpr std::size_t kPieces = 4;

using Piece = std::vector<unsigned char>;

}  // namespace

struct PieceDigest::Impl {
    gamefiles::Sha256 sha;
    Piece filling;
    std::mutex mu;
    std::condition_variable changed;
    std::deque<Piece> handed;   // in stream order
    std::vector<Piece> spare;   // hashed, ready to be filled again
    std::size_t in_flight = 0;  // handed over and not yet hashed
    bool closing = false;       // no further piece will come
    bool abandoned = false;     // the digest is no longer wanted
    std::thread hasher;

    ~Impl() {
        if (!hasher.joinable()) return;
        {
            std::lock_guard lk(mu);
            closing = abandoned = true;
        }
        changed.notify_all();
        hasher.join();
    }

    void hash_handed() {
        std::unique_lock lk(mu);
        for (;;) {
            // After closing the hasher still drains the queue and leaves only once it is empty, so
            // the join in hex_digest sees every piece hashed; abandoned makes it leave at once.
            changed.wait(lk, [&] { return !handed.empty() || closing; });
            if (abandoned || handed.empty()) return;
            Piece piece = std::move(handed.front());
            handed.pop_front();
            // The lock is released while hashing so the receiver can go on filling and handing
            // over.
            lk.unlock();
            sha.update(piece.data(), piece.size());
            piece.clear();
            lk.lock();
            spare.push_back(std::move(piece));
            --in_flight;
            changed.notify_all();
        }
    }

    void hand_over() {
        std::unique_lock lk(mu);
        // With four pieces in flight, the fifth hand-over waits here until the hasher has finished
        // one.
        changed.wait(lk, [&] { return in_flight < kPieces; });
        handed.push_back(std::move(filling));
        ++in_flight;
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        } else {
            filling = Piece();
            filling.reserve(kPieceSize);
        }
        lk.unlock();
        changed.notify_all();
        if (!hasher.joinable()) hasher = std::thread([this] { hash_handed(); });
    }
};

PieceDigest::PieceDigest() : impl_(std::make_unique<Impl>()) {}
PieceDigest::~PieceDigest() = default;
PieceDigest::PieceDigest(PieceDigest&&) noexcept = default;

void PieceDigest::update(const void* data, std::size_t size) {
    Impl& d = *impl_;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // For example, with 1,048,000 bytes already in the piece and 10,000 arriving, n is 576:
        // the piece is handed over and the other 9,424 bytes start the next one.
        const std::size_t n = std::min(size, kPieceSize - d.filling.size());
        d.filling.insert(d.filling.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (d.filling.size() == kPieceSize) d.hand_over();
    }
}

std::string PieceDigest::hex_digest() {
    Impl& d = *impl_;
    if (d.hasher.joinable()) {
        if (!d.filling.empty()) d.hand_over();
        {
            std::lock_guard lk(d.mu);
            d.closing = true;
        }
        d.changed.notify_all();
        d.hasher.join();
    } else {
        // No thread was started, so everything given is in this one partial piece and is hashed
        // here directly.
        d.sha.update(d.filling.data(), d.filling.size());
    }
    d.filling.clear();
    return d.sha.hex_digest();
}

}  // namespace velmor::downloads

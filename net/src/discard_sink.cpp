/*
 * Counts body bytes without keeping them, refusing once they would pass cap_; heads without a
 * usable length always pass.
 */
#include "net/sink.h"

namespace velmor::net {

bool DiscardSink::head(const Head& head) {
    return !head.content_length || head.encoded || *head.content_length <= cap_;
}

bool DiscardSink::body(const char*, std::size_t size) {
    if (size > cap_ - taken_) {
        had_enough_ = true;
        return false;
    }
    taken_ += size;
    return true;
}

}  // namespace velmor::net

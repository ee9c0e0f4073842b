/*
 * Keeps the queue under one mutex. Each push appends, then calls the wake function only when no
 * wake has come since the last take(). take() swaps out everything queued and clears that flag, so
 * the main loop gets at most one wake per batch.
 */
#include "shell/page_queue.h"

namespace velmor::shell {

void PageQueue::push(int window, std::string json) {
    std::unique_lock lk(mu_);
    items_.push_back({window, std::move(json)});
    wake_unlocking(lk);
}

void PageQueue::push_all(int window, std::vector<std::string> jsons) {
    if (jsons.empty()) return;
    std::unique_lock lk(mu_);
    for (auto& json : jsons) items_.push_back({window, std::move(json)});
    wake_unlocking(lk);
}

void PageQueue::wake_unlocking(std::unique_lock<std::mutex>& lk) {
    std::function<void()> wake;
    if (!woken_ && wake_) {
        woken_ = true;
        wake = wake_;
    }
    // The wake runs after unlocking, so a wake that calls push() or take() at once does not block
    // on mu_.
    lk.unlock();
    if (wake) wake();
}

void PageQueue::set_wake(std::function<void()> wake) {
    {
        std::lock_guard lk(mu_);
        wake_ = std::move(wake);
        if (woken_ || items_.empty() || !wake_) return;
        woken_ = true;
        wake = wake_;
    }
    wake();
}

std::vector<PageMessage> PageQueue::take() {
    std::lock_guard lk(mu_);
    woken_ = false;
    return std::exchange(items_, {});
}

std::string batch_for_window(const std::vector<PageMessage>& batch, int window) {
    std::string out = "[";
    for (const auto& m : batch) {
        // Messages for kEveryWindow go into every window's array, others only into their own; when
        // nothing matches, the result is "[]".
        if (m.window != window && m.window != kEveryWindow) continue;
        if (out.size() > 1) out += ',';
        out += m.json;
    }
    out += ']';
    return out;
}

}  // namespace velmor::shell

#pragma once
// A watch channel: one current value with a version. A send replaces the value
// and wakes waiting receivers; a send while no receiver exists fails and
// stores nothing.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace core {

template <class T>
struct WatchState {
    explicit WatchState(T v) : value(std::move(v)) {}
    mutable std::shared_mutex lock;  // guards value and version
    T value;
    std::uint64_t version = 0;
    std::mutex wait_mu;
    std::condition_variable changed;
    std::mutex count_mu;
    std::size_t receivers = 0;
};

template <class T>
class WatchReceiver {
public:
    explicit WatchReceiver(std::shared_ptr<WatchState<T>> s) : s_(std::move(s)) {
        {
            std::lock_guard lk(s_->count_mu);
            ++s_->receivers;
        }
        std::shared_lock rl(s_->lock);
        seen_ = s_->version;
    }
    WatchReceiver(const WatchReceiver&) = delete;
    WatchReceiver& operator=(const WatchReceiver&) = delete;
    ~WatchReceiver() {
        std::lock_guard lk(s_->count_mu);
        --s_->receivers;
    }

    // The current value, without waiting for a change.
    T borrow() const {
        std::shared_lock rl(s_->lock);
        return s_->value;
    }

    bool has_changed() const {
        std::shared_lock rl(s_->lock);
        return s_->version != seen_;
    }

    // Waits until a send after the last seen version; returns the new value.
    T changed() {
        std::unique_lock wl(s_->wait_mu);
        s_->changed.wait(wl, [&] { return has_changed(); });
        std::shared_lock rl(s_->lock);
        seen_ = s_->version;
        return s_->value;
    }

private:
    std::shared_ptr<WatchState<T>> s_;
    std::uint64_t seen_ = 0;
};

template <class T>
class WatchSender {
public:
    explicit WatchSender(T initial) : s_(std::make_shared<WatchState<T>>(std::move(initial))) {}

    // False when no receiver exists; the stored value is then unchanged.
    bool send(T v) const {
        {
            std::lock_guard ck(s_->count_mu);
            if (s_->receivers == 0) return false;
            std::unique_lock wl(s_->lock);
            s_->value = std::move(v);
            ++s_->version;
        }
        { std::lock_guard wl(s_->wait_mu); }
        s_->changed.notify_all();
        return true;
    }

    std::unique_ptr<WatchReceiver<T>> subscribe() const { return std::make_unique<WatchReceiver<T>>(s_); }

    std::size_t receiver_count() const {
        std::lock_guard ck(s_->count_mu);
        return s_->receivers;
    }

private:
    std::shared_ptr<WatchState<T>> s_;
};

}  // namespace core

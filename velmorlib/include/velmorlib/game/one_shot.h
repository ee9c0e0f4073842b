#pragma once
// A one-shot notifier carrying a value: the first signal wins and is kept, so
// a wait that starts after it completes at once.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace velmorlib::game {

template <class T>
class OneShot {
public:
    void signal(T value) {
        {
            std::lock_guard lk(mu_);
            if (value_) return;
            value_ = std::move(value);
        }
        cv_.notify_all();
    }

    // The signalled value, or nothing when the limit passed first.
    std::optional<T> wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, limit, [&] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<T> value_;
};

}  // namespace velmorlib::game

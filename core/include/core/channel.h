#pragma once
// A bounded first-in-first-out channel between threads: many senders, one
// receiver. A send without waiting fails when the channel is full or its
// receiver is gone; receiving ends once every sender is gone and the queue is
// empty.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace core {

template <class T>
class ChannelState {
public:
    explicit ChannelState(std::size_t capacity) : capacity_(capacity) {}

    std::mutex mu;
    std::condition_variable readable;
    std::condition_variable writable;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
};

enum class SendError { Full, Closed };

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) {
        detach();
        s_ = std::move(o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    // Never blocks.
    std::optional<SendError> try_send(T value) const {
        std::unique_lock lk(s_->mu);
        if (!s_->receiver_alive) return SendError::Closed;
        if (s_->queue.size() >= s_->capacity()) return SendError::Full;
        s_->queue.push_back(std::move(value));
        lk.unlock();
        s_->readable.notify_one();
        return std::nullopt;
    }

    // Waits while the channel is full; false when the receiver is gone.
    bool send(T value) const {
        std::unique_lock lk(s_->mu);
        s_->writable.wait(lk, [&] { return !s_->receiver_alive || s_->queue.size() < s_->capacity(); });
        if (!s_->receiver_alive) return false;
        s_->queue.push_back(std::move(value));
        lk.unlock();
        s_->readable.notify_one();
        return true;
    }

    bool valid() const { return static_cast<bool>(s_); }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard lk(s_->mu);
        ++s_->senders;
    }
    void detach() {
        if (!s_) return;
        {
            std::lock_guard lk(s_->mu);
            --s_->senders;
        }
        s_->readable.notify_all();
        s_.reset();
    }
    std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        s_ = std::move(o.s_);
        return *this;
    }
    ~Receiver() { close(); }

    // Waits for the next value; nothing once the channel is closed and empty.
    std::optional<T> recv() {
        std::unique_lock lk(s_->mu);
        s_->readable.wait(lk, [&] { return !s_->queue.empty() || s_->senders == 0; });
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        lk.unlock();
        s_->writable.notify_one();
        return v;
    }

    std::size_t size() const {
        std::lock_guard lk(s_->mu);
        return s_->queue.size();
    }

    bool valid() const { return static_cast<bool>(s_); }

    // Drops the receiving end: senders see the channel as closed.
    void close() {
        if (!s_) return;
        {
            std::lock_guard lk(s_->mu);
            s_->receiver_alive = false;
        }
        s_->writable.notify_all();
        s_.reset();
    }

private:
    std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto s = std::make_shared<ChannelState<T>>(capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace core

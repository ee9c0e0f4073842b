#pragma once
// The one first-in-first-out queue through which command answers and events
// reach the page. Any thread may push; the main loop takes everything queued
// so far in one go, so what was pushed first is delivered first.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmor::shell {

inline constexpr int kEveryWindow = 0;

struct PageMessage {
    int window;        // a window id, or kEveryWindow
    std::string json;  // one message of the bridge protocol
};

class PageQueue {
public:
    // `wake` asks the main loop to call take(); it is called at most once
    // between two take() calls and must be thread-safe.
    explicit PageQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    // For a queue made before the loop that drains it: what was pushed while
    // there was no wake is woken for now.
    void set_wake(std::function<void()> wake);

    void push(int window, std::string json);
    // Several messages for one window, kept together and in order; wakes once.
    void push_all(int window, std::vector<std::string> jsons);
    std::vector<PageMessage> take();

private:
    // Called after queuing with the lock held: releases it and wakes the loop
    // when nothing has woken it since its last take().
    void wake_unlocking(std::unique_lock<std::mutex>& lk);

    std::function<void()> wake_;
    std::mutex mu_;
    std::vector<PageMessage> items_;
    bool woken_ = false;
};

// The messages of `batch` meant for `window`, in queue order, as one JSON array.
std::string batch_for_window(const std::vector<PageMessage>& batch, int window);

}  // namespace velmor::shell

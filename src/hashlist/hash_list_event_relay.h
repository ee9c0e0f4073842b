#pragma once
// Sends the `hash_file_progress` events of many worker threads through a
// thread of its own, so a worker hands a payload over without ever waiting
// for the window's queue or for the other workers; the payload's JSON is made
// there too. Events go out in the order they were handed over.
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "commands/invocation.h"
#include "gamefiles/payloads.h"

namespace velmor::hashlist {

class ProgressRelay {
public:
    explicit ProgressRelay(commands::EventTarget& target);
    ~ProgressRelay();  // sends what is still queued
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    // Thread-safe; waits at most for another hand-over or the relay taking
    // the queued records out, never for a window.
    void emit(gamefiles::HashFileProgress progress);
    // Returns once everything handed over so far has been sent.
    void finish();

private:
    using Item = gamefiles::HashFileProgress;
    void run();

    commands::EventTarget& target_;
    std::mutex mu_;
    std::vector<Item> queue_;
    std::atomic<bool> ending_{false};
    std::thread thread_;  // last: starts once the rest is there
};

}  // namespace velmor::hashlist

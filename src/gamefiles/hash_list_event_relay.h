#pragma once
// Sends events for many worker threads through one thread of its own, so a
// worker hands an event over without ever waiting for the window's queue or
// for the other workers. Events keep the order in which they were handed over.
#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include <tbb/concurrent_queue.h>

#include "commands/invocation.h"

namespace velmor::gamefiles {

class EventRelay {
public:
    explicit EventRelay(commands::EventTarget& target);
    ~EventRelay();  // sends what is still queued
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    // Thread-safe; never blocks.
    void emit(std::string event, commands::json payload);
    // Returns once everything handed over so far has been sent.
    void finish();

private:
    struct Item {
        std::string event;
        commands::json payload;
    };
    commands::EventTarget& target_;
    tbb::concurrent_queue<Item> queue_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace velmor::gamefiles

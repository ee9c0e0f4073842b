#include "gamefiles/hash_list_event_relay.h"

#include <chrono>

namespace velmor::gamefiles {

EventRelay::EventRelay(commands::EventTarget& target) : target_(target) {
    // The relay looks for new events every fraction of a millisecond instead
    // of being woken, so that handing one over costs a worker no system call.
    thread_ = std::thread([this] {
        for (;;) {
            const bool ending = ending_.load(std::memory_order_acquire);
            Item item;
            bool sent = false;
            while (queue_.try_pop(item)) {
                target_.emit(item.event, item.payload);
                sent = true;
            }
            if (ending) return;
            if (!sent) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

EventRelay::~EventRelay() { finish(); }

void EventRelay::emit(std::string event, commands::json payload) {
    queue_.push(Item{std::move(event), std::move(payload)});
}

void EventRelay::finish() {
    if (!thread_.joinable()) return;
    ending_.store(true, std::memory_order_release);
    thread_.join();
}

}  // namespace velmor::gamefiles

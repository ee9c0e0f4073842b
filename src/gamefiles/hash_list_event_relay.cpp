#include "gamefiles/hash_list_event_relay.h"

#include <chrono>

namespace velmor::gamefiles {

ProgressRelay::ProgressRelay(commands::EventTarget& target) : target_(target) {
    // The relays look for new events every fraction of a millisecond instead
    // of being woken, so that handing one over costs a worker no system call.
    // Two of them keep up with many small files even while the window's
    // queue wakes its main loop for nearly every event.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] {
        for (;;) {
            const bool ending = ending_.load(std::memory_order_acquire);
            Item item;
            bool sent = false;
            while (queue_.try_pop(item)) {
                target_.emit("hash_file_progress", to_json(item));
                sent = true;
            }
            if (ending) return;
            if (!sent) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

ProgressRelay::~ProgressRelay() { finish(); }

void ProgressRelay::emit(HashFileProgress progress) {
    queue_.push(std::move(progress));
}

void ProgressRelay::finish() {
    ending_.store(true, std::memory_order_release);
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

}  // namespace velmor::gamefiles

#include "hashlist/hash_list_event_relay.h"

#include <chrono>

namespace velmor::hashlist {

ProgressRelay::ProgressRelay(commands::EventTarget& target) : target_(target) {
    // The relays look for new events every fraction of a millisecond instead
    // of being woken, so that handing one over costs a worker no system call;
    // each takes all that is queued at once, so that a worker's hand-over and
    // a relay meet on the lock only briefly. (A queue polled record by record
    // kept the relays spinning against the workers' hand-overs, on processors
    // the hashing wants.) Two of them keep up with many small files even while
    // the window's queue wakes its main loop for nearly every event.
    for (int i = 0; i < 2; ++i)
        threads_.emplace_back([this] {
            std::vector<Item> taken;
            for (;;) {
                const bool ending = ending_.load(std::memory_order_acquire);
                {
                    std::lock_guard lk(mu_);
                    taken.swap(queue_);
                }
                for (const Item& item : taken) target_.emit("hash_file_progress", gamefiles::to_json(item));
                const bool sent = !taken.empty();
                taken.clear();
                if (ending) return;
                if (!sent) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
}

ProgressRelay::~ProgressRelay() { finish(); }

void ProgressRelay::emit(gamefiles::HashFileProgress progress) {
    std::lock_guard lk(mu_);
    queue_.push_back(std::move(progress));
}

void ProgressRelay::finish() {
    ending_.store(true, std::memory_order_release);
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

}  // namespace velmor::hashlist

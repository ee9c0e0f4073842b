#include "hashlist/hash_list_event_relay.h"

#include <chrono>

namespace velmor::hashlist {

ProgressRelay::ProgressRelay(commands::EventTarget& target) : target_(target), thread_([this] { run(); }) {}

ProgressRelay::~ProgressRelay() { finish(); }

// The relay looks for new events once a millisecond instead of being woken,
// so that handing one over costs a worker no system call, and sends all it
// finds as one group, so that the window's queue wakes its main loop once a
// round rather than for nearly every event (on many small files that waking
// cost more than the events' JSON). A millisecond is far below what a
// progress display shows.
void ProgressRelay::run() {
    constexpr auto kRound = std::chrono::milliseconds(1);
    std::vector<Item> taken;
    std::vector<commands::json> payloads;
    for (;;) {
        const bool ending = ending_.load(std::memory_order_acquire);
        {
            std::lock_guard lk(mu_);
            taken.swap(queue_);
        }
        if (!taken.empty()) {
            payloads.clear();
            payloads.reserve(taken.size());
            for (const Item& item : taken) payloads.push_back(gamefiles::to_json(item));
            target_.emit_all("hash_file_progress", payloads);
            taken.clear();
        }
        if (ending) return;
        std::this_thread::sleep_for(kRound);
    }
}

void ProgressRelay::emit(gamefiles::HashFileProgress progress) {
    std::lock_guard lk(mu_);
    queue_.push_back(std::move(progress));
}

void ProgressRelay::finish() {
    ending_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

}  // namespace velmor::hashlist

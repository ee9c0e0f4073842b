/*
 * A fixed set of worker threads takes jobs from one mutex-guarded queue in the order they were
 * spawned. The destructor sets the stop flag and joins. Workers leave only once the queue is
 * empty, so jobs queued before destruction still run.
 */
#include "core/task_pool.h"

#include <algorithm>

namespace core {

TaskPool::TaskPool(std::size_t workers) {
    // Zero picks at least four threads.
    if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> job) {
    {
        std::lock_guard lk(mu_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void TaskPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace core

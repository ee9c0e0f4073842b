#pragma once
// The worker pool on which asynchronous commands run. Jobs may block on I/O;
// jobs that wait for a whole game session get their own thread instead.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

class TaskPool {
public:
    // At least four workers, also on a machine with fewer cores.
    explicit TaskPool(std::size_t workers = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> job);
    std::size_t size() const { return threads_.size(); }

private:
    void run();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace core

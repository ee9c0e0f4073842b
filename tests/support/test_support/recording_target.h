#pragma once
// Event targets for tests: one that keeps what it is sent, in order, and one
// that drops it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/invocation.h"

namespace test_support {

class RecordingTarget : public velmor::commands::EventTarget {
public:
    using Event = std::pair<std::string, velmor::commands::json>;

    void emit(const std::string& event, const velmor::commands::json& payload) override {
        {
            std::lock_guard lk(mu_);
            events_.emplace_back(event, payload);
        }
        cv_.notify_all();
    }
    std::vector<Event> events() const {
        std::lock_guard lk(mu_);
        return events_;
    }
    // The payloads of the events named `name`.
    std::vector<velmor::commands::json> named(const std::string& name) const {
        std::vector<velmor::commands::json> out;
        for (auto& [n, p] : events())
            if (n == name) out.push_back(p);
        return out;
    }
    // Waits (bounded) until `event` with `payload` has come `times` times;
    // returns every event so far.
    std::vector<Event> wait_for(const std::string& event, const velmor::commands::json& payload, std::size_t times,
                                std::chrono::seconds limit) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, limit, [&] {
            std::size_t seen = 0;
            for (const auto& [n, p] : events_) seen += n == event && p == payload;
            return seen >= times;
        });
        return events_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

class NullTarget : public velmor::commands::EventTarget {
public:
    void emit(const std::string&, const velmor::commands::json&) override {}
};

}  // namespace test_support

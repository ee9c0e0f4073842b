#pragma once
// Records every log record as "LEVEL target message". The process has one
// logger, so log_recorder() installs it on first use for the whole program.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"

namespace test_support {

class LogRecorder : public core::log::Logger {
public:
    bool enabled(core::log::Level, std::string_view) const override { return true; }
    void log(const core::log::Record& r) override {
        std::function<void(std::string_view)> hook;
        {
            std::lock_guard lk(mu_);
            hook = hook_;
        }
        if (hook) hook(r.message);
        std::lock_guard lk(mu_);
        lines_.push_back(std::string(core::log::level_name(r.level)) + " " + std::string(r.target) + " " +
                         std::string(r.message));
    }
    void flush() override {}
    std::vector<std::string> take() {
        std::lock_guard lk(mu_);
        return std::exchange(lines_, {});
    }
    // The messages of one target, in order, without level or target.
    std::vector<std::string> messages(std::string_view target) {
        std::lock_guard lk(mu_);
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            auto sp = l.find(' ');
            auto sp2 = l.find(' ', sp + 1);
            if (l.compare(sp + 1, sp2 - sp - 1, target) == 0) out.push_back(l.substr(sp2 + 1));
        }
        return out;
    }
    void clear() {
        std::lock_guard lk(mu_);
        lines_.clear();
    }
    // Runs for every record on the thread that logs it, before the record is
    // kept, so a test can act at the very moment a line is written. An empty
    // hook removes it.
    void on_message(std::function<void(std::string_view message)> hook) {
        std::lock_guard lk(mu_);
        hook_ = std::move(hook);
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
    std::function<void(std::string_view)> hook_;
};

// Installs the recorder with the maximum level Info; null if another logger
// was installed first.
inline LogRecorder* log_recorder() {
    static LogRecorder* r = [] {
        auto owned = std::make_unique<LogRecorder>();
        LogRecorder* raw = owned.get();
        if (!core::log::set_logger(std::move(owned)).ok()) return static_cast<LogRecorder*>(nullptr);
        core::log::set_max_level(core::log::Level::Info);
        return raw;
    }();
    return r;
}

// Whether one of `lines` is `line`, or holds `part`.
inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

inline bool any_contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace test_support

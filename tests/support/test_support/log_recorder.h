#pragma once
// Records every log record as "LEVEL target message". The process has one
// logger, so log_recorder() installs it on first use for the whole program.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"

namespace test_support {

class LogRecorder : public core::log::Logger {
public:
    bool enabled(core::log::Level, std::string_view) const override { return true; }
    void log(const core::log::Record& r) override {
        std::lock_guard lk(mu_);
        lines_.push_back(std::string(core::log::level_name(r.level)) + " " + std::string(r.target) + " " +
                         std::string(r.message));
    }
    void flush() override {}
    std::vector<std::string> take() {
        std::lock_guard lk(mu_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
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

}  // namespace test_support

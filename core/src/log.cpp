/*
 * Holds one process-wide logger and a level ceiling that every write passes through. set_logger
 * installs the logger once under a mutex and publishes it through an atomic pointer, so write
 * reads it without a lock.
 */
#include "core/log.h"

#include <atomic>
#include <mutex>

namespace core::log {
namespace {

// The installed logger is set once and never removed, so readers need no lock
// after seeing the pointer published.
std::atomic<Logger*> g_logger{nullptr};
std::atomic<int> g_max_level{static_cast<int>(Level::Trace)};
std::mutex g_install_mu;

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    // Reached only for a value outside the listed enumerators, which then reads as TRACE.
    return "TRACE";
}

Status set_logger(std::unique_ptr<Logger> logger) {
    std::lock_guard lk(g_install_mu);
    if (g_logger.load() != nullptr)
        return err("attempted to set a logger after the logging system was already initialized");
    // Ownership passes to the global, which is never freed; on the error path above, the
    // unique_ptr still owns and destroys the refused logger.
    g_logger.store(logger.release());
    return {};
}

void set_max_level(Level level) { g_max_level.store(static_cast<int>(level)); }
Level max_level() { return static_cast<Level>(g_max_level.load()); }

void write(Level level, std::string_view target, std::string_view message) {
    if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
    Logger* l = g_logger.load(std::memory_order_acquire);
    if (!l || !l->enabled(level, target)) return;
    l->log(Record{level, target, message});
}

}  // namespace core::log

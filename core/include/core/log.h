#pragma once
// The process's log facade: records carry a target (the module that logs) and
// a level; one logger may be installed for the whole process, and a global
// maximum level discards records before they reach it.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace core::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

const char* level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the process's only logger; fails when one is already installed.
Status set_logger(std::unique_ptr<Logger> logger);
void set_max_level(Level level);
Level max_level();

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, std::string_view m) { write(Level::Debug, target, m); }

// The targets this program logs under.
inline constexpr std::string_view kGameTarget = "velmorlib::game";
inline constexpr std::string_view kLauncherTarget = "velmorlaunch";

}  // namespace core::log

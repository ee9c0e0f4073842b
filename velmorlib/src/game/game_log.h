#pragma once
// The game module's log lines, all under its own target.
#include <string>

#include "core/log.h"

namespace velmorlib::game::log {

inline void info(const std::string& m) { core::log::info(core::log::kGameTarget, m); }
inline void error(const std::string& m) { core::log::error(core::log::kGameTarget, m); }

}  // namespace velmorlib::game::log

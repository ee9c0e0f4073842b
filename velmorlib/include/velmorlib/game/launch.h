#pragma once
// Running the game client: stores the session texts, marks the game as
// running, opens the message window, starts the client and waits for it.
#include <chrono>
#include <string>

#include "core/result.h"
#include "platform/process.h"
#include "velmorlib/game/server_list.h"

namespace velmorlib::game {

using ExitStatus = platform::process::ExitStatus;

struct LaunchOptions {
    ServerListSource server_list;
    // The window thread signals on every path; this only guards against a
    // thread that never gets to run.
    std::chrono::milliseconds window_ready_limit{10000};
};

// "ExitStatus(ExitStatus(N))"; a child ended by a signal shows 128 + signal.
std::string status_form(const ExitStatus& status);

core::Result<ExitStatus> run_game(const std::string& account_name, const std::string& characters_count,
                                  const std::string& ticket, const std::string& language, const std::string& game_path,
                                  const LaunchOptions& options);

// Takes the program, its language and the account from the session texts.
core::Result<ExitStatus> launch_game_process(const LaunchOptions& options);

}  // namespace velmorlib::game

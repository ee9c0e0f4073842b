#pragma once
// What the tests with same-user processes that do not follow the protocol
// share: the hostile_peer process, its record file, and waiting for a state.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "platform/process.h"
#include "test_support/log_recorder.h"

namespace gametest {

inline std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until `done` holds, within a generous bound.
template <class Done>
bool wait_until(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    for (auto give_up = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < give_up;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

inline bool holds_line(const std::filesystem::path& file, const std::string& line) {
    return test_support::contains(lines_of(file), line);
}

// A hostile_peer process; one that is still running when the test leaves,
// also through a failed assertion, is ended with SIGTERM.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args) : pid_(platform::process::spawn(HOSTILE_PEER, args)) {}
    ~Peer() { (void)end(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const core::Result<pid_t>& pid() const { return pid_; }
    // Its exit code once it ended by itself, or after SIGTERM.
    std::optional<std::uint32_t> wait() { return finish(false); }
    std::optional<std::uint32_t> end() { return finish(true); }

private:
    std::optional<std::uint32_t> finish(bool terminate) {
        if (!pid_ || done_) return std::nullopt;
        done_ = true;
        if (terminate) ::kill(*pid_, SIGTERM);
        auto status = platform::process::wait_exit(*pid_);
        if (!status) return std::nullopt;
        return status->code;
    }

    core::Result<pid_t> pid_;
    bool done_ = false;
};

}  // namespace gametest

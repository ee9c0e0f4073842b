#pragma once
// A console progress bar on standard error:
//   [{elapsed_precise}] {bar:40.cyan/blue} {pos}/{len} {msg}
// with the characters "##-" (filled, current, empty). It draws only when
// standard error is a terminal, and at most ten times a second; workers
// advance it without waiting for each other.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace velmor::gamefiles {

class ConsoleProgressBar {
public:
    explicit ConsoleProgressBar(std::uint64_t length);
    void inc(std::uint64_t delta = 1);
    void finish_with_message(const std::string& message);

    // The line as drawn, without colours; for tests.
    std::string render_plain(std::uint64_t pos, std::chrono::seconds elapsed, const std::string& msg) const;

private:
    std::string compose(std::uint64_t pos, std::chrono::seconds elapsed, const std::string& msg, bool colour) const;
    std::string render(std::uint64_t pos, const std::string& msg, bool colour) const;
    void draw(const std::string& msg, bool final_line);

    std::uint64_t length_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::uint64_t> pos_{0};
    std::atomic<std::int64_t> last_draw_ns_{0};
    std::mutex draw_mu_;
    bool tty_;
};

}  // namespace velmor::gamefiles

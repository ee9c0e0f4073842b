/*
 * Draws the progress line on standard error from many threads. inc() adds to an atomic position
 * and, on a terminal, lets a thread attempt a redraw only when its compare-exchange on
 * last_draw_ns_ claims a new 100 ms slot. draw() then try-locks, so a busy drawer is skipped
 * rather than waited on, while the final line always takes the lock. Each redraw erases the
 * current line with a carriage return and an erase-line escape.
 */
#include "gamefiles/progress_bar.h"

#include <unistd.h>
#include <cstdio>

namespace velmor::gamefiles {

namespace {

constexpr int kWidth = 40;
constexpr auto kRedraw = std::chrono::milliseconds(100);

std::string elapsed_precise(std::chrono::seconds s) {
    long long t = s.count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
    return buf;
}

std::string bar(std::uint64_t pos, std::uint64_t len, bool colour) {
    // The filled part is proportional: 25 of 100 fills 10 of the 40 cells. A length of 0 shows a
    // full bar.
    std::uint64_t filled = len == 0 ? kWidth : std::min<std::uint64_t>(kWidth, pos * kWidth / len);
    std::string done(filled, '#');
    std::string rest;
    if (filled < kWidth) {
        // In that example, cell 11 shows '#' and 29 '-' follow. At pos 0 the current cell is '-',
        // so the bar is all empty.
        done += pos > 0 ? '#' : '-';  // the current cell
        rest.assign(kWidth - filled - 1, '-');
    }
    if (!colour) return done + rest;
    return "\x1b[36m" + done + "\x1b[34m" + rest + "\x1b[0m";
}

}  // namespace

ConsoleProgressBar::ConsoleProgressBar(std::uint64_t length)
    : length_(length), start_(std::chrono::steady_clock::now()), tty_(::isatty(STDERR_FILENO) == 1) {}

std::string ConsoleProgressBar::compose(std::uint64_t pos, std::chrono::seconds elapsed, const std::string& msg,
                                        bool colour) const {
    return "[" + elapsed_precise(elapsed) + "] " + bar(pos, length_, colour) + " " + std::to_string(pos) + "/" +
           std::to_string(length_) + " " + msg;
}

std::string ConsoleProgressBar::render_plain(std::uint64_t pos, std::chrono::seconds elapsed,
                                             const std::string& msg) const {
    return compose(pos, elapsed, msg, false);
}

std::string ConsoleProgressBar::render(std::uint64_t pos, const std::string& msg, bool colour) const {
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    return compose(pos, elapsed, msg, colour);
}

void ConsoleProgressBar::inc(std::uint64_t delta) {
    pos_.fetch_add(delta);
    if (!tty_) return;
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    auto last = last_draw_ns_.load();
    if (now - last < std::chrono::nanoseconds(kRedraw).count()) return;
    if (!last_draw_ns_.compare_exchange_strong(last, now)) return;
    draw("", false);
}

void ConsoleProgressBar::finish_with_message(const std::string& message) {
    // Jumps to the full length whatever count was reached, so the last line reads len/len.
    pos_.store(length_);
    if (tty_) draw(message, true);
}

void ConsoleProgressBar::draw(const std::string& msg, bool final_line) {
    std::unique_lock lk(draw_mu_, std::defer_lock);
    if (final_line) lk.lock();
    else if (!lk.try_lock()) return;
    std::string line = "\r\x1b[2K" + render(pos_.load(), msg, true) + (final_line ? "\n" : "");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace velmor::gamefiles

#pragma once
// What the game client's tests share: captured log lines, a private window
// folder per test program, the stand-in client and its record.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "platform/message_window.h"

namespace gametest {

// Every record of every target, as "LEVEL target message".
class LogCapture : public core::log::Logger {
public:
    bool enabled(core::log::Level, std::string_view) const override { return true; }
    void log(const core::log::Record& r) override;
    void flush() override {}
    std::vector<std::string> take();
    // The messages of one target, in order, without level or target.
    std::vector<std::string> messages(std::string_view target);
    void clear();
    // Runs for every record on the thread that logs it, before the record is
    // kept, so a test can act at the very moment a line is written. An empty
    // hook removes it.
    void on_message(std::function<void(std::string_view message)> hook);

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
    std::function<void(std::string_view)> hook_;
};

// Installed once per program; also gives the program (and the children it
// starts) a window folder of its own and subscribes to the game status, as
// start-up does.
LogCapture& capture();

std::filesystem::path temp_dir(const std::string& name);

// A game folder whose Binaries/ZOLM.exe is the stand-in client.
std::filesystem::path make_game_folder(const std::string& name);

// The stand-in's record file: one JSON object per line.
std::vector<nlohmann::json> read_record(const std::filesystem::path& file);
// The hex payloads of the replies with `id`, in order.
std::vector<std::string> replies(const std::vector<nlohmann::json>& record, std::uint64_t id);

// The socket file of a window, and a raw blocking connection to it (-1 on
// failure), for peers that do not follow the protocol.
std::string socket_file(platform::msgwin::Hwnd hwnd);
int connect_raw(platform::msgwin::Hwnd hwnd);

bool contains(const std::vector<std::string>& lines, const std::string& line);
bool any_contains(const std::vector<std::string>& lines, const std::string& part);

}  // namespace gametest

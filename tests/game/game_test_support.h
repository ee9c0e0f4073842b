#pragma once
// What the game client's tests share: captured log lines, a private window
// folder per test program, the stand-in client and its record.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/message_window.h"
#include "test_support/log_recorder.h"
#include "test_support/temp_dir.h"

namespace gametest {

// The program's log recorder, installed on first use; that use also gives the
// program (and the children it starts) a window folder of its own and
// subscribes to the game status, as start-up does.
test_support::LogRecorder& capture();

// Makes `dir` a game folder, whose Binaries/ZOLM.exe is the stand-in client,
// and gives its path.
const std::filesystem::path& make_game_folder(const test_support::TempDir& dir);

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

#pragma once
// What the tests of the code that starts and answers the game client share:
// the program's log recorder with a private window folder, the stand-in
// client's game folder and record, and raw connections to a window.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/message_window.h"
#include "test_support/log_recorder.h"
#include "test_support/temp_dir.h"

namespace test_support {

// The program's log recorder, installed on first use; that use also gives the
// program (and the children it starts) a window folder of its own and
// subscribes to the game status, as start-up does.
LogRecorder& game_capture();

// Makes `dir` a game folder, whose Binaries/ZOLM.exe is the stand-in client,
// and gives its path.
const std::filesystem::path& make_game_folder(const TempDir& dir);

// The stand-in's record file: one JSON object per line.
std::vector<nlohmann::json> read_record(const std::filesystem::path& file);
// The hex payloads of the replies with `id`, in order.
std::vector<std::string> replies(const std::vector<nlohmann::json>& record, std::uint64_t id);

// The socket file of a window, and a raw blocking connection to it (-1 on
// failure), for peers that do not follow the protocol.
std::string socket_file(platform::msgwin::Hwnd hwnd);
int connect_raw(platform::msgwin::Hwnd hwnd);

}  // namespace test_support

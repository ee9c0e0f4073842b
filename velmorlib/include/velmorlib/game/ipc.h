#pragma once
// The window-message protocol between the launcher and the game client.
#include <cstdint>
#include <string_view>

#include "platform/message_window.h"

namespace velmorlib::game {

inline constexpr std::string_view kLauncherClass = "LAUNCHER_CLASS";
inline constexpr std::string_view kLauncherWindow = "LAUNCHER_WINDOW";

// Posted to the launcher's window once the client has exited; ends its loop.
inline constexpr std::uint32_t WM_GAME_EXITED = platform::msgwin::WM_USER + 1;  // 1025

// Event ids carried in a copy-data message; compared as whole 64-bit values.
enum GameIpcEvent : std::uint64_t {
    ACCOUNT_NAME_REQUEST = 1,
    ACCOUNT_NAME_RESPONSE = 2,
    SESSION_TICKET_REQUEST = 3,
    SESSION_TICKET_RESPONSE = 4,
    SERVER_LIST_REQUEST = 5,
    SERVER_LIST_RESPONSE = 6,
    ENTER_LOBBY_OR_WORLD = 7,
    ENTER_LOBBY_OR_WORLD_RESPONSE = 8,
    GAME_STARTED_EVENT = 1000,
    GAME_EVENT_RANGE_FIRST = 1001,
    GAME_EVENT_RANGE_LAST = 1016,
    GAME_ENDED_EVENT = 1020,
    GAME_CRASH_EVENT = 1021,
};

}  // namespace velmorlib::game

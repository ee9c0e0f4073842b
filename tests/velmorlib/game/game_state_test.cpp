#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.h"
#include "test_support/log_recorder.h"
#include "velmorlib/game/state.h"

namespace {

namespace game = velmorlib::game;

// The one logger of this test program; a second one must be refused.
test_support::LogRecorder* recorder() {
    static test_support::LogRecorder* r = [] {
        auto* installed = test_support::log_recorder();
        EXPECT_NE(installed, nullptr);
        EXPECT_FALSE(core::log::set_logger(std::make_unique<test_support::LogRecorder>()).ok())
            << "a second logger must be refused";
        return installed;
    }();
    return r;
}

// One test: the module's globals live for the whole process, so the stages
// run in the order a real process sees them.
TEST(GameModuleState, ResetAndStatusChannelAcrossTheProcessLife) {
    auto* rec = recorder();
    rec->take();

    EXPECT_FALSE(game::is_game_running());
    game::GAME_RUNNING().store(true);
    game::WINDOW_HANDLE().lock().value() = 42;
    game::reset_global_state();  // nobody has subscribed yet
    EXPECT_FALSE(game::is_game_running());
    EXPECT_FALSE(game::WINDOW_HANDLE().value.has_value());
    EXPECT_EQ(rec->take(),
              (std::vector<std::string>{"ERROR velmorlib::game Failed to send game status: SendError { .. }",
                                        "INFO velmorlib::game Global state reset completed"}));

    auto rx = game::subscribe_game_status();
    EXPECT_FALSE(rx->borrow());
    EXPECT_TRUE(game::GAME_STATUS_SENDER().send(true));
    auto later = game::subscribe_game_status();
    EXPECT_TRUE(later->borrow()) << "a receiver taken after sends reads the latest value";
    game::reset_global_state();
    game::reset_global_state();
    EXPECT_FALSE(rx->borrow());
    EXPECT_EQ(rec->take(), (std::vector<std::string>{"INFO velmorlib::game Global state reset completed",
                                                     "INFO velmorlib::game Global state reset completed"}));

    game::set_credentials("12345", "2800,1|", "ticket", "FRA", "/g/Binaries/ZOLM.exe");
    game::reset_global_state();
    EXPECT_EQ(game::get_account_name(), "12345");
    EXPECT_EQ(game::get_characters_count(), "2800,1|");
    EXPECT_EQ(game::get_ticket(), "ticket");
    EXPECT_EQ(game::get_language(), "FRA");
    EXPECT_EQ(game::get_game_path(), "/g/Binaries/ZOLM.exe");
    game::set_credentials("", "", "", "", "");
    EXPECT_EQ(game::get_account_name(), "");
    EXPECT_EQ(game::get_ticket(), "");
}

// A holder that leaves by an exception poisons the slot, and the next holder
// takes the poisoned path: the reset leaves the handle alone. A holder that
// merely runs during another exception's unwinding and leaves normally does not.
TEST(GameModuleState, AHolderThatThrowsPoisonsTheWindowHandle) {
    auto& slot = game::WINDOW_HANDLE();
    struct LocksWhileUnwinding {
        ~LocksWhileUnwinding() { game::WINDOW_HANDLE().lock().value() = 7; }
    };
    try {
        LocksWhileUnwinding during;
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(slot.poisoned) << "left normally, although while unwinding";
    game::reset_global_state();
    EXPECT_FALSE(slot.value.has_value());

    try {
        auto held = slot.lock();
        held.value() = 42;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(slot.poisoned);
    game::reset_global_state();
    EXPECT_EQ(slot.lock().value(), std::optional<game::WindowHandle>(42)) << "the poisoned slot is not trusted";
    EXPECT_TRUE(slot.poisoned);

    slot.poisoned = false;  // the module's globals outlive this test
    slot.value.reset();
}

}  // namespace

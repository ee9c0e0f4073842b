#pragma once
// An application handle for command tests that use none of the shell's
// services: events go nowhere, work meant for the main loop runs at once,
// the folder picker is cancelled.
#include "commands/invocation.h"

namespace test_support {

class NullApp : public velmor::commands::AppHandle {
public:
    void emit(const std::string&, const velmor::commands::json&) override {}
    void run_on_main(std::function<void()> fn) override { fn(); }
    void pick_folder(const std::string&, const std::string&,
                     std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
};

}  // namespace test_support
